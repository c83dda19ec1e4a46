// The subcommands of the talven program. Each subcommand lives in a file of
// its own and registers itself with a static TALVEN_COMMAND entry, so adding
// one touches nothing else. Its options are declared in a table (options.h):
// main parses the command line against it, answers --help and --version, and
// rejects unknown options and missing values with the usage and exit code 2
// before the command's run is called with what was given.
#pragma once

#include <string>
#include <vector>

#include "app/options.h"

namespace talven::app {

// Whether the command line asked with --verbose (before the command's name
// or among its options, ahead of any "--") for Qt's and the libraries'
// messages on stderr; main takes it off the command's arguments.
bool Verbose();

// The registered commands in name order.
const std::vector<Command>& Commands();

struct CommandRegistration {
  explicit CommandRegistration(Command command);
};

// Runs the command line (argv[0] the program): the command it names, or the
// program's help; returns the exit status.
int RunCommandLine(int argc, char** argv);

// Prints "talven: <message>" and the running command's usage on stderr and
// returns the exit code 2 for a command line that cannot be used.
int UsageError(const std::string& message);

}  // namespace talven::app

#define TALVEN_COMMAND(id, ...) \
  static const ::talven::app::CommandRegistration talven_command_##id{::talven::app::Command{__VA_ARGS__}}
