/*
 * Routes Qt's messages through a filter. While library messages are quiet they are dropped, and a
 * fatal one is told in the program's form. Otherwise they go to the replaced handler, or to stderr
 * when there was none.
 */
#include "base/qt/qt_messages.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>

#include "base/library_messages.h"

namespace talven {

namespace {

QtMessageHandler previous = nullptr;

void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (LibraryMessagesQuiet()) {
    if (type == QtFatalMsg) TellFatalLibraryMessage(message.toUtf8().toStdString());
    return;
  }
  if (previous != nullptr) previous(type, context, message);
  else std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toUtf8().constData());
}

}  // namespace

void InstallQtMessageFilter() {
  // Installed only once: a second install would make previous the filter itself, which would then
  // call itself endlessly.
  static const bool installed = [] {
    previous = qInstallMessageHandler(FilterQtMessages);
    return true;
  }();
  (void)installed;
}

}  // namespace talven
