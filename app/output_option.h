// The file a command writes, as its option table says it: the usage, the
// help and the extensions a shell completes come from the table of output
// formats (report/output/output_formats.h), so that a format added there is
// offered by every command that takes it, and none is listed by hand.
#pragma once

#include <string>

#include "app/options.h"
#include "report/output/output_formats.h"

namespace talven::app {

// A text that lasts as long as the program: the tables hold C strings, and
// these are made from the format table when the commands register.
const char* Lasting(std::string text);

// "OUT.frp|OUT.pdf|OUT.png|OUT.xlsx": the files of the formats for a use.
std::string OutputUsage(TfrOutputUse use);
// "frp pdf png xlsx" (what completion offers), or with "|" "frp|pdf|png|xlsx".
std::string OutputNames(TfrOutputUse use, const char* separator = " ");

// --out FILE: its help names every format of the use and what it writes,
// and completion offers their files.
Option OutputOption(TfrOutputUse use);

}  // namespace talven::app
