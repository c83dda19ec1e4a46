// talven window: the stand-in host. It opens the exam database, loads the
// module from its own folder, asks its version and opens its window, as the
// exam-administration program does.
#include <dlfcn.h>

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/desktop/desktop_app.h"
#include "app/command.h"
#include "app/home_option.h"
#include "base/error.h"
#include "base/text.h"
#include "data/host_connection.h"
#include "data/paths.h"
#include "host/first_start.h"
#include "qtui/qt_translation.h"
#include "report/render/qt/page_files.h"

namespace talven::app {
namespace {

using GetVersionFn = const char* (*)();
using ShowFormFn = void (*)(void*, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                            std::intptr_t, void*);

std::filesystem::path ProgramFolder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

// ~/exam, the folder the desktop entry's first start offers.
std::filesystem::path HomeExam() {
  const char* user = std::getenv("HOME");
  return user != nullptr ? std::filesystem::path(user) / "exam" : std::filesystem::path();
}

// Once the window's start-up has run: saves a picture of it, answers any
// box it raised, and closes it. *saved tells whether the picture was written.
void ShootAndClose(const QString& file, bool* saved) {
  QTimer::singleShot(50, [file, saved] {
    QDialog* form = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("TTALVEN_Form") && w->isVisible()) form = qobject_cast<QDialog*>(w);
    bool answered = false;
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
        std::fprintf(stderr, "talven window: [%s] %s\n", box->windowTitle().toStdString().c_str(),
                     box->text().toStdString().c_str());
        box->accept();
        answered = true;
      }
    }
    // A box raised by the start-up runs its own loop inside the window's
    // show: the start-up goes on once it is answered, and closing the window
    // from in there would leave its own loop waiting for ever.
    if (!form || answered) {
      ShootAndClose(file, saved);
      return;
    }
    try {
      WritePngFile(form->grab().toImage(), file.toStdString());
      std::printf("%s\n", file.toStdString().c_str());
      *saved = true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "talven window: %s\n", GbkToUtf8(MessageOf(e)).c_str());
    }
    form->reject();
  });
}

// Whether the window opens on a screen a user sees (not off screen).
bool OnTheDesktop() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && std::string(platform).starts_with("offscreen")) return false;
  return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

// A window started from the desktop has nobody reading its stderr: what
// keeps it from opening is also said in a box.
void SayInABox(const std::string& message) {
  std::unique_ptr<QApplication> app;
  if (QCoreApplication::instance() == nullptr) app = std::make_unique<DesktopApplication>();
  QtTranslationScope translation;
  QMessageBox::critical(nullptr, QString::fromUtf8("笔试考场签到表打印"), QString::fromStdString(message));
}

// The installation the window opens when the command line, TALVEN_HOME and
// the program's own folder (a build) name none: the one chosen at an
// earlier start, else ~/exam; empty when neither holds one.
std::filesystem::path DefaultInstallation() {
  if (std::getenv(kHostHomeVariable) != nullptr || IsInstallation(ProgramFolder())) return {};
  for (const std::filesystem::path& folder : {RememberedInstallation(), HomeExam()})
    if (IsInstallation(folder)) return folder;
  return {};
}

// Opens the connection, loads the module and shows its window until it is
// closed.
int OpenWindow(std::string url, std::string home, std::string screenshot) {
  const std::filesystem::path folder = ProgramFolder();
  if (DrawOffScreenWithoutDisplay() && screenshot.empty()) screenshot = "talven-window.png";

  DesktopApplication app;

  if (url.empty()) {
    if (home.empty()) home = DefaultInstallation().string();
    // A first start on the desktop with no installation to open: the user
    // chooses one or writes the demo installation.
    const std::filesystem::path asked = home.empty() ? HostExeDir() : std::filesystem::path(home);
    if (!IsInstallation(asked) && screenshot.empty() && OnTheDesktop()) {
      QtTranslationScope translation;
      const std::optional<std::filesystem::path> chosen = AskForInstallation(home.empty() ? HomeExam() : asked);
      if (!chosen) return 0;
      home = chosen->string();
    }
  }
  if (!home.empty()) UseHome(home);
  if (url.empty()) url = "sqlite:" + HostExeDir().string() + "exam.db";

  std::unique_ptr<HostConnection> connection = HostConnection::Open(url);

  const std::string module = (folder / "TALVENDLL.so").string();
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw Error(Utf8ToGbk(Utf8("cannot load " + module + ": " + dlerror())));
  auto getVersion = reinterpret_cast<GetVersionFn>(dlsym(handle, "GetVersion"));
  auto showForm = reinterpret_cast<ShowFormFn>(dlsym(handle, "ShowForm"));
  if (!getVersion || !showForm) throw Error(Utf8ToGbk(Utf8(module + " does not export GetVersion and ShowForm")));
  if (Verbose()) std::fprintf(stderr, "talven window: module version %s\n", getVersion());

  bool saved = false;
  if (!screenshot.empty()) ShootAndClose(QString::fromStdString(screenshot), &saved);
  showForm(nullptr, 0, 0, 0, 0, 0, 0, connection.get());
  // The module never closes the host's connection; the host does.
  connection->Close();
  // A picture asked for (or drawn for want of a display) and not written is
  // a failure, as in talven preview.
  return screenshot.empty() || saved ? 0 : 1;
}

int RunWindow(const Options& options) {
  const std::string url = options.Value("--db");
  const std::string home = options.Value("--home");
  const std::string screenshot = options.Value("--screenshot");
  try {
    return OpenWindow(url, home, screenshot);
  } catch (const std::exception& e) {
    if (screenshot.empty() && OnTheDesktop()) SayInABox(GbkToUtf8(MessageOf(e)).str());
    throw;
  }
}

const char kHelp[] =
    "Loads TALVENDLL.so from the program's folder and opens its window on the host connection,\n"
    "as the exam-administration program does. Without a display the window is drawn off screen\n"
    "and saved as talven-window.png.\n";

}  // namespace

TALVEN_COMMAND(window, .name = "window",
               .summary = "open the sign-in sheet window on an installation (default: the one beside the program)",
               .syntax = {.usage = "window [--home DIR] [--db URL] [--screenshot FILE.png]",
                          .options = {kHomeOption, kDbOption,
                                      {"--screenshot", "FILE.png",
                                       "save a picture of the window once its start-up has run, and close it",
                                       OptionKind::Value, Completion::File, "png"}}},
               .run = RunWindow, .help = kHelp);

}  // namespace talven::app
