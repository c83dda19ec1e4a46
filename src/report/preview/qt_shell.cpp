/*
 * Decides what a click on a page's link does: LinkUrl turns the target into an address, LinkUseOf
 * sorts it by scheme and by the file it names, and Open then opens it, asks the user first, or
 * refuses with a message.
 */
#include "report/preview/qt_shell.h"

#include <QDesktopServices>
#include <QFileInfo>

#include "base/text.h"
#include "base/ui.h"
#include "qtui/qt_ui.h"

namespace talven {

QUrl LinkUrl(const QString& target) {
  // An existing path wins over reading the text as an address.
  if (QFileInfo::exists(target)) return QUrl::fromLocalFile(QFileInfo(target).absoluteFilePath());
  return QUrl::fromUserInput(target);
}

LinkUse LinkUseOf(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  if (scheme == "http" || scheme == "https" || scheme == "mailto") return LinkUse::Open;
  if (url.isLocalFile()) {
    // The file a link names (a symbolic link is judged by what it names).
    const QFileInfo file(QFileInfo(url.toLocalFile()).canonicalFilePath());
    if (url.toLocalFile().endsWith(".desktop", Qt::CaseInsensitive) ||
        file.suffix().compare("desktop", Qt::CaseInsensitive) == 0 || (file.isFile() && file.isExecutable()))
      return LinkUse::Refuse;
  }
  return LinkUse::Ask;
}

void QtShell::Open(std::string_view target) {
  const QString text = ToQt(target).trimmed();
  if (text.isEmpty()) return;
  const QUrl url = LinkUrl(text);
  if (!url.isValid()) return;
  // The message names a local file by its path, not its file URL.
  const std::string shown = FromQt(url.isLocalFile() ? url.toLocalFile() : url.toString());
  switch (LinkUseOf(url)) {
    case LinkUse::Open: break;
    case LinkUse::Refuse:
      CurrentUi().MessageBox("The link of this page names a program or a desktop entry, which is not opened: "_gbk +
                                 shown,
                             "信息"_gbk, MB_OK | MB_ICONWARNING);
      return;
    case LinkUse::Ask:
      if (CurrentUi().MessageBox("Open the link of this page?\n"_gbk + shown, "信息"_gbk, MB_YESNO | MB_ICONQUESTION) !=
          IDYES)
        return;
      break;
  }
  QDesktopServices::openUrl(url);
}

}  // namespace talven
