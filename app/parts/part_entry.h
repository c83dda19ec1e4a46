// The entry of a part of the program (base/parts.h): TALVEN_PART_START()
// { ... } defines TalvenPartStart, which fills the entries the program
// calls through. A part's version script exports nothing else.
#pragma once

#define TALVEN_PART_START() extern "C" __attribute__((visibility("default"))) void TalvenPartStart()
