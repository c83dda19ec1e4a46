// What the libraries the program uses say on their way (Qt's and its
// plug-ins' warnings: no runtime folder, a font or a device they could not
// use): unless the command line asks for them (--verbose), they stay off
// stderr, which then carries only the command's own messages. A fatal
// message, which ends the program, is still said, in the program's form
// ("talven COMMAND: message"). The filters that the libraries' own message
// hooks install (qt/qt_messages.h) ask here.
#pragma once

#include <string>
#include <string_view>

namespace talven {

// From now on the libraries' messages are quiet; a fatal one is told as
// the command's.
void QuietLibraryMessages(std::string command);
bool LibraryMessagesQuiet();

// A fatal message of a library, in the program's form, on stderr.
void TellFatalLibraryMessage(std::string_view utf8);

}  // namespace talven
