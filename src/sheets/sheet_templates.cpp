/*
 * Locates, names and writes the sign-in sheet templates. SheetTemplatePath prefers the host
 * program's 报表 folder and falls back to the one beside the program. WriteSheetTemplates compiles
 * the embedded JSON sources with BuildTemplate and writes the plain and photo templates and the
 * barcode example, creating 报表 and 报表/示例 first because each write needs its folder. File names
 * stay GBK text and are converted to UTF-8 only at the system calls.
 */
#include "sheets/sheet_templates.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "base/error.h"
#include "base/file_name.h"
#include "base/own_folder.h"
#include "base/file_replace.h"
#include "base/text.h"
#include "data/paths.h"
#include "report/template/text_form.h"

namespace talven {

namespace sheet_templates {
extern const std::string kPlainJson;
extern const std::string kPhotoJson;
extern const std::string kExampleJson;
}  // namespace sheet_templates

namespace {

// Written beside its name and renamed into place, so that an installation
// never holds half a template.
void WriteWholeFile(const std::string& gbkPath, const std::string& bytes) {
  WriteFileReplacing(GbkToUtf8(gbkPath).str(), bytes);
}

void MakeFolder(const std::string& gbkPath) {
  // An existing folder counts as success, so writing into the same installation twice does not
  // fail; any other mkdir error throws with the system's message.
  if (::mkdir(GbkToUtf8(gbkPath).c_str(), 0777) != 0 && errno != EEXIST)
    throw Error("Cannot create the folder " + gbkPath + ": " + Utf8ToGbk(Utf8(std::strerror(errno))));
}

}  // namespace

const std::string& SheetTemplateFileName(bool withPhotos) {
  static const std::string plain = "笔试考场清单打印.frf"_gbk;
  static const std::string photos = "笔试考场清单打印(相片).frf"_gbk;
  return withPhotos ? photos : plain;
}

std::filesystem::path SheetTemplatePath(bool withPhotos) {
  const std::filesystem::path name = GbkToPath(SheetTemplateFileName(withPhotos));
  const std::filesystem::path own = HostExeDir() / "报表" / name;
  struct stat info{};
  if (::stat(own.c_str(), &info) == 0) return own;
  // An installation without templates of its own prints with the ones
  // installed beside the program.
  const std::filesystem::path installed = OwnFolder() / "报表" / name;
  if (::stat(installed.c_str(), &info) == 0) return installed;
  // When neither file exists, the host folder's path is returned, so a later load reports the
  // place where the installation was expected to hold the file.
  return own;
}

const std::string& SheetTemplateJson(bool withPhotos) {
  return withPhotos ? sheet_templates::kPhotoJson : sheet_templates::kPlainJson;
}

void WriteSheetTemplates(const std::filesystem::path& folder) {
  const std::string dir = AddTrailingBackslash(PathToGbk(folder)) + "报表"_gbk;
  MakeFolder(dir);
  // The plain sheet is written first, then the photo sheet; a failing write throws and leaves the
  // later files unwritten.
  for (bool withPhotos : {false, true})
    WriteWholeFile(dir + "/" + SheetTemplateFileName(withPhotos), BuildTemplate(SheetTemplateJson(withPhotos)));
  const std::string examples = dir + "/示例"_gbk;
  MakeFolder(examples);
  WriteWholeFile(examples + "/" + ExampleTemplateFileName(), BuildTemplate(sheet_templates::kExampleJson));
}

const std::string& ExampleTemplateFileName() {
  static const std::string name = "笔试考场清单打印(条码).frf"_gbk;
  return name;
}

}  // namespace talven
