// talven: the stand-in host program and the command-line tools of the
// sign-in sheet module.
#include "app/command.h"

int main(int argc, char** argv) { return talven::app::RunCommandLine(argc, argv); }
