/*
 * Checks that WriteFileReplacing puts new bytes in place of an existing file only once they are
 * whole. The file keeps its mode, and a link is followed while the link itself stays. Nothing is
 * left beside the file after success, after a thrown exception, or after the writing process is
 * killed. Folder gives each test its own temporary directory and lists its entries, so every check
 * can prove no part file remains. Small tmpfs mounts, made in a private mount namespace, make a
 * full disk and a read-only volume real for the error-message test.
 */
#include "base/file_replace.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>

#include "base/error.h"
#include "base/text.h"

namespace talven {
namespace {

namespace fs = std::filesystem;

struct Folder {
  std::string path;
  Folder() {
    char name[] = "/tmp/talven-replace-XXXXXX";
    // mkdtemp fills in the XXXXXX of name in place, and the result is copied into path before name
    // goes out of scope.
    path = ::mkdtemp(name);
  }
  ~Folder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when removal fails.
    fs::remove_all(path, ec);
  }
  std::string File(const std::string& name) const { return path + "/" + name; }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    // directory_iterator also lists dot files, so a leftover ".name.pid.part" shows up here.
    for (const auto& e : fs::directory_iterator(path)) names.insert(e.path().filename().string());
    return names;
  }
};

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string MessageOfWrite(const std::function<void()>& write) {
  try {
    write();
  } catch (const Error& e) {
    // The message is turned from GBK into UTF-8 so it compares with the UTF-8 literals of the
    // tests; the empty string stands for no Error at all.
    return GbkToUtf8(e.message()).str();
  }
  return "";
}

// A small file system of our own in a mount namespace of this process, so
// that a full disk and a read-only folder are real; empty where the
// machine allows neither.
std::string SmallFileSystem(const std::string& options) {
  // The static makes unshare run once per process. The recursive private remount of / keeps the
  // tmpfs mounts below from reaching the machine's own namespace; without the privilege for either
  // step the helper returns empty.
  static const bool isolated = ::unshare(CLONE_NEWNS) == 0 &&
                               ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  if (!isolated) return "";
  static int serial = 0;
  // serial keeps two calls within one process from picking the same directory.
  const std::string dir = "/tmp/talven-replace-fs-" + std::to_string(::getpid()) + "-" + std::to_string(++serial);
  fs::create_directories(dir);
  // options such as "size=64k" cap the tmpfs, so a 1 MiB write runs out of space.
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    fs::remove(dir);
    return "";
  }
  return dir;
}

TEST(FileReplace, AWholeFileReplacesTheOldOneKeepingItsModeAndLeavesNothingBeside) {
  Folder dir;
  const std::string file = dir.File("r.pdf");
  Write(file, "old");
  ::chmod(file.c_str(), 0640);
  WriteFileReplacing(file, std::string("new bytes"));
  EXPECT_EQ(Read(file), "new bytes");
  struct stat st {};
  ::stat(file.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.Names(), std::set<std::string>{"r.pdf"});

  // A link is followed: the file it names is replaced, the link stays.
  fs::create_symlink(file, dir.File("link.pdf"));
  WriteFileReplacing(dir.File("link.pdf"), std::string("through the link"));
  EXPECT_TRUE(fs::is_symlink(dir.File("link.pdf")));
  EXPECT_EQ(Read(file), "through the link");
}

TEST(FileReplace, AFailureOnTheWayLeavesTheOldFileAndNoPart) {
  Folder dir;
  const std::string file = dir.File("out.xlsx");
  Write(file, "earlier");
  // The callback writes 200000 bytes before throwing, so the failure comes once data is already
  // out. The runtime_error must reach the caller unchanged.
  EXPECT_THROW(WriteFileReplacing(file,
                                  [](std::ostream& out) {
                                    out << std::string(200000, 'x');
                                    throw std::runtime_error("given up");
                                  }),
               std::runtime_error);
  EXPECT_EQ(Read(file), "earlier");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"out.xlsx"});

  // A library writing by name writes where it is told.
  WriteFileReplacingByName(file, [](const std::string& name) { std::ofstream(name, std::ios::binary) << "by name"; });
  EXPECT_EQ(Read(file), "by name");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"out.xlsx"});
}

TEST(FileReplace, AKilledWriterLeavesNothingAndTheOldFileAsItWas) {
  Folder dir;
  const std::string file = dir.File("r.frp");
  Write(file, "earlier");
  // The child writes 1 MiB and kills itself with SIGKILL, so no destructor or cleanup of
  // ReplacingFile runs. The parent then finds the old bytes and no other entry.
  const pid_t child = ::fork();
  if (child == 0) {
    ReplacingFile out(file);
    out.Stream() << std::string(1 << 20, 'x');
    out.Stream().flush();
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(Read(file), "earlier");
  EXPECT_EQ(dir.Names(), std::set<std::string>{"r.frp"});
}

TEST(FileReplace, PartsOfDeadProcessesAreSweptAndLiveOnesKept) {
  Folder dir;
  // A process id that is surely gone: a child that has ended.
  const pid_t gone = ::fork();
  if (gone == 0) ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = ".r.pdf." + std::to_string(gone) + ".part";
  // The parent of the test process is alive for the whole test, so this part must survive the
  // sweep.
  const std::string live = ".r.pdf." + std::to_string(::getppid()) + ".part";
  Write(dir.File(dead), "half");
  Write(dir.File(live), "busy");
  Write(dir.File("notes.part"), "the user's");
  // PartBeside returns ".exam.db.<own pid>.part" in the file's directory without creating it.
  // Along the way it removed the dead pid's part but kept the live one and "notes.part", which
  // does not have the part pattern.
  const std::string part = PartBeside(dir.File("exam.db"));
  EXPECT_EQ(part, dir.File(".exam.db." + std::to_string(::getpid()) + ".part"));
  EXPECT_EQ(dir.Names(), (std::set<std::string>{live, "notes.part"}));
}

// The faults a user meets, each with the user's file and the system's reason
// in the message and the earlier file untouched.
TEST(FileReplace, WriteFaultsNameTheFileAndTheReason) {
  const std::string full = SmallFileSystem("size=64k");
  const std::string readOnly = SmallFileSystem("size=64k");
  if (full.empty() || readOnly.empty()) GTEST_SKIP() << "no small file system can be mounted here";
  Write(full + "/r.pdf", "earlier");
  Write(readOnly + "/r.pdf", "earlier");
  // The second tmpfs is made read-only only after "earlier" was written into it.
  ASSERT_EQ(::mount(nullptr, readOnly.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  Folder dir;
  fs::create_directory(dir.File("sub"));

  struct Case {
    std::string file, reason;
  } cases[] = {
      {full + "/r.pdf", "No space left on device"},
      {readOnly + "/r.pdf", "Read-only file system"},
      {dir.File("missing/r.pdf"), "No such file or directory"},
      {dir.File("sub"), "Is a directory"},
  };
  for (const Case& c : cases) {
    // before holds the old contents so a failed write can be shown to leave them as they were.
    const std::string before = fs::is_regular_file(c.file) ? Read(c.file) : "";
    EXPECT_EQ(MessageOfWrite([&] { WriteFileReplacing(c.file, std::string(1 << 20, 'x')); }),
              "Cannot write " + c.file + ": " + c.reason);
    if (fs::is_regular_file(c.file)) {
      EXPECT_EQ(Read(c.file), before) << c.file;
    }
  }
  // After the full-disk failure only r.pdf remains, so no part file is left taking space.
  EXPECT_EQ(fs::directory_iterator(full)->path().filename(), "r.pdf");
  EXPECT_EQ(std::distance(fs::directory_iterator(full), fs::directory_iterator()), 1);
  ::umount(full.c_str());
  ::umount(readOnly.c_str());
  fs::remove(full);
  fs::remove(readOnly);
}

}  // namespace
}  // namespace talven
