// What the subcommands that read and write files share: whole files by
// their command-line names, and building a file from JSON.
#pragma once

#include <filesystem>
#include <string>

#include "app/command.h"
#include "base/text.h"

namespace talven {
class TfrReport;
}

namespace talven::app {

// Fail with "cannot open NAME" / "Cannot write NAME: REASON"; a file written
// replaces an older one only when complete.
std::string ReadCommandFile(const std::filesystem::path& path);
void WriteCommandFile(const std::filesystem::path& path, const std::string& bytes);

// Loads the template a command works on. Fails naming the file
// when it is missing, empty, no template, or protected and not opened.
// Returns "" for a whole template; for one read only in part the warning
// that says what is missing ("the template F is damaged (cut off after N
// bytes)"): the command says it and ends with exit status 1, as its output
// lacks what could not be read.
Utf8 LoadCommandTemplate(TfrReport& report, const std::filesystem::path& path);
// Loads a prepared report, or dumps one as JSON; fails naming
// the file when it is missing, no prepared report or damaged.
void LoadCommandPrepared(TfrReport& report, const std::filesystem::path& path);
std::string DumpCommandPrepared(const std::filesystem::path& path);
// The warning above for the last template read, or "".
Utf8 TemplateReadWarning(const std::filesystem::path& path);

// "WHAT build FILE.json -o OUT": the document read, made into file bytes by
// `build`, and written; `what` names the command in messages.
int BuildFromJson(const Options& options, const std::string& what, std::string (*build)(const std::string& json));

}  // namespace talven::app
