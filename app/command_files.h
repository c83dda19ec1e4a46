// What the subcommands that read and write files share: whole files by
// their command-line (UTF-8) names, and building a file from JSON.
#pragma once

#include <string>

#include "app/command.h"

namespace talven::app {

// Fail with "cannot open NAME" / "Cannot write NAME: REASON"; a file written
// replaces an older one only when complete.
std::string ReadCommandFile(const std::string& path);
void WriteCommandFile(const std::string& path, const std::string& bytes);

// "WHAT build FILE.json -o OUT": the document read, made into file bytes by
// `build`, and written; `what` names the command in messages.
int BuildFromJson(const Options& options, const std::string& what, std::string (*build)(const std::string& json));

}  // namespace talven::app
