// Qt's messages as the program lets them through (base/library_messages.h).
#pragma once

namespace talven {

// Installs the filter as Qt's message handler, once: quiet messages are
// dropped (a fatal one told in the program's form), the others go where
// they went before. The program's parts that start Qt and its desktop part
// install it; the module, whose host owns Qt's handler, does not.
void InstallQtMessageFilter();

}  // namespace talven
