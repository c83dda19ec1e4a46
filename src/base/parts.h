// The program's parts: shared objects beside the program (talven_NAME.so)
// that hold what needs a large library few runs use (Qt's drawing and text
// layout, the metafile player, the workbook writer, ODBC), so that a run
// that does not need them does not load those libraries. A part's code uses
// the program's own (the program exports it), and its start
// (TalvenPartStart) fills the entries the program calls through.
//
// A service kept in a part has an entry that is empty until the part is
// opened; PartEntry opens the part on the first call. A program that links
// the part's code itself (the desktop part, the module, the tests) fills
// the entries at its start, and no part is opened.
#pragma once

#include <string>

namespace talven {

// The entry SYMBOL of the part talven_NAME.so, opened from the program's
// own folder the first time (it stays loaded until the program ends). Fails
// with an Error that names the file: "cannot load PATH: REASON" or "PATH has
// no entry SYMBOL".
void* PartSymbol(const std::string& name, const char* symbol);

// Opens the part and runs its start (TalvenPartStart), once (later calls
// return at once). Fails as PartSymbol does.
void OpenPart(const std::string& name);

// Fails with an Error: the part opened but left an entry empty.
[[noreturn]] void ThrowPartLacks(const std::string& part);

// The entry, filled: opens the part when it is empty. Fails with an Error
// when the part does not fill it.
template <class Entry>
Entry& PartEntry(Entry& entry, const std::string& part) {
  if (!entry) OpenPart(part);
  if (!entry) [[unlikely]]
    ThrowPartLacks(part);
  return entry;
}

}  // namespace talven
