// The first start without an installation, drawn off screen: the folder
// chosen or the demo written there, remembered for the next start; nothing
// of an office's own database replaced.
#include "host/first_start.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/fixture.h"

namespace talven {
namespace {

namespace fs = std::filesystem;

// Creates the single QApplication on the first call and returns it on every later one. The pointer
// is never deleted, so all tests in the binary share one application until the process ends. argc
// and argv are static because QApplication keeps references to them for as long as it lives.
QApplication& App() {
  static int argc = 1;
  static char name[] = "test_first_start";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, because
// the stream then yields nothing.
std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class FirstStart : public ::testing::Test {
 protected:
  // The application must exist before any dialog is built. HOME is set to the temporary folder as
  // well, so a typed ~ expands into the test's folder and not the user's.
  void SetUp() override {
    App();
    // The program's settings go to a folder of the test's own.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(dir.File("config")));
    qputenv("HOME", QByteArray::fromStdString(dir.path()));
  }
  // Constructed before SetUp runs, so each test gets its own fresh folder.
  test::TempDir dir;
};

TEST_F(FirstStart, WritesTheDemoInstallationIntoTheFolderAndRemembersIt) {
  // CJK characters and a space in the name check that the path comes back unchanged through the
  // line edit and the settings.
  const fs::path folder = dir.File("新的 exam");
  FirstStartDialog dialog(folder);
  dialog.show();
  EXPECT_EQ(dialog.FolderEdit()->text().toStdString(), folder.string());
  // click() emits synchronously, so the demo has already been written, or refused, by the time
  // result() is read below.
  dialog.DemoButton()->click();
  // The problem label's text is attached as the failure message, so a refused write shows its
  // reason.
  ASSERT_EQ(dialog.result(), QDialog::Accepted) << dialog.Problem()->text().toStdString();
  EXPECT_EQ(dialog.Folder(), folder);
  EXPECT_TRUE(IsInstallation(folder));
  EXPECT_TRUE(fs::is_regular_file(folder / "qelvane.ini"));
  EXPECT_TRUE(fs::is_directory(folder / "相片"));
  // Accepting also stores the folder; RememberedInstallation reads it back from the settings kept
  // under the test's XDG_CONFIG_HOME.
  EXPECT_EQ(RememberedInstallation(), folder);
}

TEST_F(FirstStart, OpensOnlyAFolderThatHoldsAnInstallation) {
  fs::create_directories(dir.File("empty"));
  FirstStartDialog dialog(dir.File("empty"));
  dialog.show();
  // No exam.db here: the dialog refuses, stays open, names the database in its problem text and
  // remembers nothing.
  dialog.OpenButton()->click();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_NE(dialog.Problem()->text().toStdString().find("exam.db"), std::string::npos);
  EXPECT_TRUE(RememberedInstallation().empty());

  // Typed with ~ as a user would.
  const fs::path office = dir.File("office");
  fs::create_directories(office);
  // The file holds plain text, not a database, yet the folder is accepted below, so the file's
  // presence alone is what counts.
  std::ofstream(office / "exam.db") << "the office's own";
  dialog.FolderEdit()->setText(QStringLiteral("~/office"));
  dialog.OpenButton()->click();
  ASSERT_EQ(dialog.result(), QDialog::Accepted);
  // The stored folder is the expanded path, not the typed ~/office.
  EXPECT_EQ(dialog.Folder(), office);
  EXPECT_EQ(RememberedInstallation(), office);
}

TEST_F(FirstStart, TheDemoNeverReplacesADatabaseAndSaysWhyItCannotBeWritten) {
  const fs::path office = dir.File("office");
  fs::create_directories(office);
  std::ofstream(office / "exam.db") << "the office's own";
  FirstStartDialog dialog(office);
  dialog.show();
  dialog.DemoButton()->click();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(Contents(office / "exam.db"), "the office's own");
  EXPECT_FALSE(dialog.Problem()->text().isEmpty());

  fs::create_directories(dir.File("locked"));
  // Read and execute only, so nothing can be created inside. The demo target below does not exist
  // yet.
  fs::permissions(dir.File("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  dialog.FolderEdit()->setText(QString::fromStdString(dir.File("locked") + "/exam"));
  dialog.DemoButton()->click();
  // Write permission is restored right after the click and before any check, so the temporary
  // folder can be removed afterwards.
  fs::permissions(dir.File("locked"), fs::perms::owner_all);
  if (::geteuid() != 0) {  // root writes anywhere
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Problem()->text().startsWith(QString::fromUtf8("无法写入演示安装")))
        << dialog.Problem()->text().toStdString();
    EXPECT_TRUE(dialog.isEnabled());
  }
  // Neither refused attempt was remembered. Under root the locked write may succeed and be stored,
  // so the check is waived there.
  EXPECT_TRUE(RememberedInstallation().empty() || ::geteuid() == 0);
}

}  // namespace
}  // namespace talven
