// The first start of the window without an installation: a dialog that says
// what an installation is and lets the user choose the folder of one or write
// the demo installation into a folder. The folder chosen is remembered in the
// program's settings, so the next start opens it directly.
#pragma once

#include <QDialog>

#include <filesystem>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace talven {

// Whether the folder holds an installation: its exam database, exam.db.
bool IsInstallation(const std::filesystem::path& folder);

// The installation folder remembered from an earlier start, or empty.
std::filesystem::path RememberedInstallation();
void RememberInstallation(const std::filesystem::path& folder);

class FirstStartDialog : public QDialog {
 public:
  // suggested: the folder offered first (the one asked for, or ~/exam).
  explicit FirstStartDialog(const std::filesystem::path& suggested, QWidget* parent = nullptr);

  // The installation's folder once the dialog was accepted.
  const std::filesystem::path& Folder() const { return folder_; }

  QLineEdit* FolderEdit() const { return folderEdit_; }
  QPushButton* BrowseButton() const { return browse_; }
  QPushButton* OpenButton() const { return open_; }
  QPushButton* DemoButton() const { return demo_; }
  QLabel* Problem() const { return problem_; }

 private:
  std::filesystem::path EditedFolder() const;
  void Browse();
  void OpenChosen();
  void WriteDemo();
  void Take(const std::filesystem::path& folder);

  QLineEdit* folderEdit_;
  QPushButton* browse_;
  QPushButton* open_;
  QPushButton* demo_;
  QLabel* problem_;
  std::filesystem::path folder_;
};

// Shows the dialog and returns the installation's folder, or nothing when
// the user quit.
std::optional<std::filesystem::path> AskForInstallation(const std::filesystem::path& suggested);

}  // namespace talven
