// The module and the program's desktop part link the code of the program's
// parts (base/parts.h) themselves: this starts it, in place of opening the
// parts.
#pragma once

namespace talven {

// Fills every entry the parts fill; idempotent.
void StartLinkedParts();

}  // namespace talven
