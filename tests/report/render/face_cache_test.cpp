// The cache of fontconfig's answers, seen from processes of their own (the
// face probe), each with a cache folder of the test's: the faces with and
// without the cache, fonts installed and removed, damaged files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/render/face_cache.h"

namespace talven {
namespace {

namespace fs = std::filesystem;

struct Probe {
  std::string faces;  // the probe's lines but the last
  bool started = false;
};

// Runs the face probe with `env` ("NAME=value") added to this environment.
Probe RunProbe(const std::vector<std::string>& env) {
  std::string command = "env";
  for (const std::string& e : env) command += " '" + e + "'";
  command += " '" FACE_PROBE "' 2>&1";
  Probe probe;
  FILE* pipe = ::popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  if (pipe == nullptr) return probe;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) probe.faces.append(buffer, n);
  EXPECT_EQ(::pclose(pipe), 0) << probe.faces;
  const std::size_t last = probe.faces.rfind("fontconfig ");
  EXPECT_NE(last, std::string::npos) << probe.faces;
  if (last == std::string::npos) return probe;
  probe.started = probe.faces.substr(last) == "fontconfig started\n";
  probe.faces.resize(last);
  return probe;
}

class FaceCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/talven-face-cache-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    dir_ = name;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A fontconfig configuration of the test's own, whose only font folder is
  // `fonts`.
  std::string PrivateConfig() {
    fs::create_directories(dir_ + "/fonts");
    const std::string config = dir_ + "/fonts.conf";
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << dir_ << "/fonts</dir><cachedir>" << dir_
                          << "/fc-cache</cachedir></fontconfig>\n";
    return config;
  }
  std::string CacheFile() {
    for (const auto& entry : fs::directory_iterator(dir_ + "/cache/talven")) return entry.path().string();
    return {};
  }

  std::string dir_;
};

// Every face of the face table, the rare-character faces and a family that
// is not installed, and the faces of a name that needs the rare ones: the
// same from the cache as from fontconfig, and the warm run never starts
// fontconfig. A cache folder that cannot be written changes nothing but the
// start, and another language is another cache.
TEST_F(FaceCacheTest, AWarmCacheAnswersAsFontconfigDoesWithoutStartingIt) {
  const std::string cache = "XDG_CACHE_HOME=" + dir_ + "/cache";
  const Probe cold = RunProbe({cache});
  EXPECT_TRUE(cold.started);
  EXPECT_NE(cold.faces.find("宋体 3: AR PL UMing CN /usr/share/fonts/"), std::string::npos) << cold.faces;
  EXPECT_NE(cold.faces.find("face set: HanaMin"), std::string::npos) << cold.faces;
  const Probe warm = RunProbe({cache});
  EXPECT_FALSE(warm.started);
  EXPECT_EQ(warm.faces, cold.faces);

  std::ofstream(dir_ + "/not-a-folder") << "x";
  for (int run = 0; run < 2; ++run) {
    const Probe unwritable = RunProbe({"XDG_CACHE_HOME=" + dir_ + "/not-a-folder"});
    EXPECT_TRUE(unwritable.started);
    EXPECT_EQ(unwritable.faces, cold.faces);
  }
  EXPECT_TRUE(RunProbe({cache, "FC_LANG=ja"}).started);
}

// A font installed into a folder of the configuration, or removed from it,
// is seen at once; without any font every family is the Song face by name.
TEST_F(FaceCacheTest, InstallingOrRemovingAFontInvalidatesTheCache) {
  const std::vector<std::string> env = {"XDG_CACHE_HOME=" + dir_ + "/cache", "FONTCONFIG_FILE=" + PrivateConfig()};
  const std::string installed = dir_ + "/fonts/LiberationSans-Regular.ttf";
  const Probe none = RunProbe(env);
  EXPECT_TRUE(none.started);
  EXPECT_NE(none.faces.find("Arial 0: AR PL UMing CN  0 0,0\n"), std::string::npos) << none.faces;
  EXPECT_FALSE(RunProbe(env).started);

  fs::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", installed);
  const Probe one = RunProbe(env);
  EXPECT_TRUE(one.started);
  EXPECT_NE(one.faces.find("Arial 0: Liberation Sans " + installed + " 0 0,0\n"), std::string::npos) << one.faces;
  EXPECT_NE(one.faces.find("Arial 1: Liberation Sans " + installed + " 0 1,0\n"), std::string::npos) << one.faces;
  const Probe warm = RunProbe(env);
  EXPECT_FALSE(warm.started);
  EXPECT_EQ(warm.faces, one.faces);

  fs::remove(installed);
  const Probe removed = RunProbe(env);
  EXPECT_TRUE(removed.started);
  EXPECT_EQ(removed.faces, none.faces);
}

// A cache file that is not exactly as it was written is not trusted: the
// faces come from fontconfig, and the file is written anew.
TEST_F(FaceCacheTest, ADamagedCacheIsIgnoredAndWrittenAgain) {
  const std::vector<std::string> env = {"XDG_CACHE_HOME=" + dir_ + "/cache", "FONTCONFIG_FILE=" + PrivateConfig()};
  fs::copy_file("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
                dir_ + "/fonts/LiberationSans-Regular.ttf");
  const Probe good = RunProbe(env);
  const std::string file = CacheFile();
  ASSERT_FALSE(file.empty());
  std::stringstream written;
  written << std::ifstream(file, std::ios::binary).rdbuf();
  const std::string bytes = written.str();
  // A face line with its file changed, checksum and all else as written.
  std::string forged = bytes;
  const std::size_t at = forged.find("LiberationSans-Regular.ttf\t0");
  ASSERT_NE(at, std::string::npos) << bytes;
  forged[at] = 'X';

  const std::string damaged[] = {
      bytes.substr(0, bytes.size() / 2),
      bytes.substr(0, bytes.size() - 1),
      forged,
      "",
      "talven faces 2" + bytes.substr(bytes.find('\n')),
      std::string(bytes.size(), '\0'),
  };
  for (const std::string& d : damaged) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << d;
    const Probe probe = RunProbe(env);
    EXPECT_TRUE(probe.started) << d.size();
    EXPECT_EQ(probe.faces, good.faces);
    EXPECT_FALSE(RunProbe(env).started) << d.size();
  }
}

// The answers kept are bounded: the families a damaged template names
// beyond them are answered by fontconfig each time, neither kept nor
// written, and the file holds what it held.
TEST_F(FaceCacheTest, TheCacheKeepsABoundedNumberOfAnswers) {
  const std::string path = dir_ + "/faces";
  FaceAnswer missing;  // not installed: no face
  {
    FaceCache cache(path, "key");
    for (std::size_t i = 0; i < FaceCache::kMaxAnswers + 20; ++i)
      cache.Record("family " + std::to_string(i), false, i % 2 == 1, missing);
    EXPECT_TRUE(cache.Find("family 0", false, false));
    EXPECT_FALSE(cache.Find("family " + std::to_string(FaceCache::kMaxAnswers + 1), false, true));
  }
  std::stringstream written;
  written << std::ifstream(path).rdbuf();
  std::size_t faces = 0;
  for (std::size_t at = 0; (at = written.str().find("\nface\t", at)) != std::string::npos; ++at) ++faces;
  EXPECT_EQ(faces, FaceCache::kMaxAnswers);
  const FaceCache again(path, "key");
  EXPECT_TRUE(again.Find("family " + std::to_string(FaceCache::kMaxAnswers - 1), false, true));
}

}  // namespace
}  // namespace talven
