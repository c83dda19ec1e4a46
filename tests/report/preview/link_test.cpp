// What a click on a link of a prepared page may do with its target: web and
// mail addresses open at once, programs and desktop entries never, anything
// else after asking.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "report/preview/qt_shell.h"

namespace talven {
namespace {

QString Write(const QString& path, const QByteArray& bytes, bool executable) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  file.close();
  if (executable) file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
  return path;
}

TEST(LinkUse, WebAndMailOpenProgramsNeverAnythingElseAsks) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString script = Write(dir.filePath("run.sh"), "#!/bin/sh\n", true);
  const QString entry = Write(dir.filePath("open.desktop"), "[Desktop Entry]\nExec=true\n", false);
  const QString text = Write(dir.filePath("notes.txt"), "notes\n", false);
  QFile::link(script, dir.filePath("innocent.txt"));
  struct Case {
    QString target;
    LinkUse use;
  } cases[] = {
      {"http://example.com/a", LinkUse::Open},
      {"https://example.com/a", LinkUse::Open},
      {"mailto:office@example.com", LinkUse::Open},
      {"www.example.com", LinkUse::Open},  // a web address without its scheme
      {script, LinkUse::Refuse},
      {entry, LinkUse::Refuse},
      {"file://" + script, LinkUse::Refuse},
      {dir.filePath("innocent.txt"), LinkUse::Refuse},  // a link to a program
      {dir.filePath("gone.desktop"), LinkUse::Refuse},   // a desktop entry by its name alone
      {text, LinkUse::Ask},
      {"ftp://example.com/x", LinkUse::Ask},
      {"smb://server/share", LinkUse::Ask},
  };
  for (const Case& c : cases) EXPECT_EQ(LinkUseOf(LinkUrl(c.target)), c.use) << c.target.toStdString();
}

}  // namespace
}  // namespace talven
