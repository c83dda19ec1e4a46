/*
 * Lets the user choose, or create, the installation folder when none can be opened, and keeps the
 * choice in per-user settings. Every action reads the folder through EditedFolder, tests it with
 * IsInstallation, and then either shows a message in the hidden red problem label or calls Take.
 * Take is the only place that stores the folder, writes it to settings and accepts the dialog.
 * AskForInstallation runs the dialog modally and hands back the folder only when it was accepted.
 * An installation is recognised solely by the database file name existing as a regular file in the
 * folder.
 */
#include "host/first_start.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "base/error.h"
#include "base/text.h"
#include "data/demo/demo_db.h"

namespace talven {
namespace {

namespace fs = std::filesystem;

// RememberedInstallation and RememberInstallation both read and write the folder under this one
// key.
constexpr char kSettingsKey[] = "installation";

// Each call builds a new QSettings on the same native per-user store, with organisation and
// application both "talven", so separate calls read and write the same values.
QSettings ProgramSettings() {
  return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("talven"), QStringLiteral("talven"));
}

// fromStdString reads the path's bytes as UTF-8.
QString Shown(const fs::path& folder) { return QString::fromStdString(folder.string()); }

const char kExplanation[] =
    "还没有可以打开的安装。\n\n"
    "安装是考试管理程序存放考试数据的文件夹：考试数据库 exam.db、设置文件 qelvane.ini、"
    "考生相片（相片/）以及本单位自己的报表模板（报表/，没有时使用程序自带的模板）。"
    "签到表窗口从安装中读取考点、考场和考生并打印签到表。\n\n"
    "请选择本单位的安装文件夹；只想先试一试时，可以在下面的文件夹中写入一个演示安装"
    "（虚构的考点、考场、考生和相片）。所选的文件夹会被记住，下次启动时直接打开。";

}  // namespace

// An empty path is refused at once. The error_code overload makes a missing or unreadable folder
// count as no installation instead of throwing. The database file is never opened; its presence is
// the whole test.
bool IsInstallation(const fs::path& folder) {
  std::error_code ec;
  return !folder.empty() && fs::is_regular_file(folder / demo::kDemoDatabaseName, ec);
}

// With no stored value this gives an empty path, which IsInstallation rejects.
fs::path RememberedInstallation() {
  return fs::path(ProgramSettings().value(kSettingsKey).toString().toStdString());
}

void RememberInstallation(const fs::path& folder) {
  QSettings settings = ProgramSettings();
  settings.setValue(kSettingsKey, Shown(folder));
  // sync writes to permanent storage now rather than when the settings object would otherwise
  // flush.
  settings.sync();
}

// These widgets are created without parents. They are reparented to the dialog when the layout
// below is installed on it, and the dialog then deletes them.
FirstStartDialog::FirstStartDialog(const fs::path& suggested, QWidget* parent)
    : QDialog(parent),
      folderEdit_(new QLineEdit(Shown(suggested))),
      browse_(new QPushButton(QString::fromUtf8("浏览…"))),
      open_(new QPushButton(QString::fromUtf8("打开此安装"))),
      demo_(new QPushButton(QString::fromUtf8("在此写入演示安装"))),
      problem_(new QLabel) {
  setObjectName(QStringLiteral("FirstStartDialog"));
  setWindowTitle(QString::fromUtf8("笔试考场签到表打印"));
  auto* text = new QLabel(QString::fromUtf8(kExplanation));
  text->setWordWrap(true);
  problem_->setWordWrap(true);
  problem_->setStyleSheet(QStringLiteral("color: #b00000"));
  problem_->hide();

  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QString::fromUtf8("安装文件夹：")));
  row->addWidget(folderEdit_, 1);
  row->addWidget(browse_);

  auto* buttons = new QDialogButtonBox;
  buttons->addButton(open_, QDialogButtonBox::AcceptRole);
  buttons->addButton(demo_, QDialogButtonBox::ActionRole);
  QPushButton* quit = buttons->addButton(QString::fromUtf8("退出"), QDialogButtonBox::RejectRole);
  // Being the default button, Return in the folder edit runs OpenChosen.
  open_->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addLayout(row);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
  resize(560, sizeHint().height());

  connect(browse_, &QPushButton::clicked, this, &FirstStartDialog::Browse);
  connect(open_, &QPushButton::clicked, this, &FirstStartDialog::OpenChosen);
  connect(demo_, &QPushButton::clicked, this, &FirstStartDialog::WriteDemo);
  // The button box's own accepted and rejected signals are not connected. The open button
  // therefore closes the dialog only through OpenChosen's check, while quit goes straight to
  // reject.
  connect(quit, &QPushButton::clicked, this, &QDialog::reject);
}

// Example: with HOME=/home/a, "~/exam" becomes "/home/a/exam". "~other" is not expanded. Relative
// text is made absolute against the current directory and normalised, so "a/../b" gives cwd/b. If
// fs::absolute fails, the raw text is returned instead.
fs::path FirstStartDialog::EditedFolder() const {
  std::string text = folderEdit_->text().trimmed().toStdString();
  if (text == "~" || text.starts_with("~/")) {
    const QByteArray home = qgetenv("HOME");
    text = home.toStdString() + text.substr(1);
  }
  // Text that was only blanks arrives here empty and gives an empty path, which every caller
  // checks.
  if (text.empty()) return {};
  std::error_code ec;
  const fs::path absolute = fs::absolute(fs::path(text), ec);
  return ec ? fs::path(text) : absolute.lexically_normal();
}

// The dialog opens in the edited folder, and Cancel leaves the edit unchanged. A chosen folder
// that already holds an installation is taken at once. Any other folder only fills the edit, so
// the demo can then be written there.
void FirstStartDialog::Browse() {
  const QString chosen =
      QFileDialog::getExistingDirectory(this, QString::fromUtf8("选择安装文件夹"), Shown(EditedFolder()));
  if (chosen.isEmpty()) return;
  folderEdit_->setText(chosen);
  if (IsInstallation(EditedFolder())) Take(EditedFolder());
}

void FirstStartDialog::OpenChosen() {
  const fs::path folder = EditedFolder();
  if (!IsInstallation(folder)) {
    problem_->setText(QString::fromUtf8("文件夹 %1 中没有考试数据库 exam.db：请选择安装文件夹，或在此写入演示安装。")
                          .arg(Shown(folder)));
    problem_->show();
    return;
  }
  Take(folder);
}

void FirstStartDialog::WriteDemo() {
  const fs::path folder = EditedFolder();
  if (folder.empty()) {
    problem_->setText(QString::fromUtf8("请先填写要写入演示安装的文件夹。"));
    problem_->show();
    return;
  }
  // An office's own database is never replaced by the demo.
  if (IsInstallation(folder)) {
    problem_->setText(QString::fromUtf8("文件夹 %1 中已有考试数据库，演示安装不会覆盖它：请打开此安装，或换一个文件夹。")
                          .arg(Shown(folder)));
    problem_->show();
    return;
  }
  problem_->setText(QString::fromUtf8("正在写入演示安装…"));
  problem_->show();
  // The dialog is disabled and the cursor set before processEvents, so the message and wait cursor
  // are painted before the blocking write runs on this thread.
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QApplication::processEvents();
  std::string failure;
  try {
    demo::DemoOptions options;
    options.outDir = folder;
    demo::WriteDemoInstallation(options);
  } catch (const std::exception& e) {
    // The message is converted from GBK to UTF-8 for display. On failure the dialog stays open and
    // nothing is remembered.
    failure = GbkToUtf8(MessageOf(e)).str();
  }
  // The cursor and enabled state are restored on both paths, because the catch above does not
  // rethrow.
  QApplication::restoreOverrideCursor();
  setEnabled(true);
  if (!failure.empty()) {
    problem_->setText(QString::fromUtf8("无法写入演示安装：%1").arg(QString::fromStdString(failure)));
    return;
  }
  Take(folder);
}

void FirstStartDialog::Take(const fs::path& folder) {
  folder_ = folder;
  RememberInstallation(folder);
  accept();
}

std::optional<fs::path> AskForInstallation(const fs::path& suggested) {
  FirstStartDialog dialog(suggested);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Folder();
}

}  // namespace talven
