// What the subcommands that read and write files share: whole files by
// their command-line (UTF-8) names, and building a file from JSON.
#pragma once

#include <string>

#include "app/command.h"

namespace talven {
class TfrReport;
}

namespace talven::app {

// Fail with "cannot open NAME" / "Cannot write NAME: REASON"; a file written
// replaces an older one only when complete.
std::string ReadCommandFile(const std::string& path);
void WriteCommandFile(const std::string& path, const std::string& bytes);

// Loads the template a command works on (UTF-8 name). Fails naming the file
// when it is missing, empty, no template, or protected and not opened.
// Returns "" for a whole template; for one read only in part the warning
// that says what is missing ("the template F is damaged (cut off after N
// bytes)"): the command says it and ends with exit status 1, as its output
// lacks what could not be read.
std::string LoadCommandTemplate(TfrReport& report, const std::string& path);
// Loads a prepared report (UTF-8 name), or dumps one as JSON; fails naming
// the file when it is missing, no prepared report or damaged.
void LoadCommandPrepared(TfrReport& report, const std::string& path);
std::string DumpCommandPrepared(const std::string& path);
// The warning above for the last template read, or "".
std::string TemplateReadWarning(const std::string& path);

// "WHAT build FILE.json -o OUT": the document read, made into file bytes by
// `build`, and written; `what` names the command in messages.
int BuildFromJson(const Options& options, const std::string& what, std::string (*build)(const std::string& json));

}  // namespace talven::app
