/*
 * Loads named parts from the program's own folder and hands out their entries. PartSymbol keeps
 * one dlopen handle per name under a lock and looks the symbol up, throwing an Error that names
 * the path. OpenPart runs a part's TalvenPartStart at most once per name. It records the name only
 * after the start returns, so a start that throws is tried again on the next call.
 */
#include "base/parts.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <set>

#include "base/error.h"
#include "base/own_folder.h"
#include "base/text.h"

namespace talven {

namespace {

std::string PartPath(const std::string& name) { return (OwnFolder() / ("talven_" + name + ".so")).string(); }

}  // namespace

void* PartSymbol(const std::string& name, const char* symbol) {
  static std::mutex mutex;
  static std::map<std::string, void*> parts;
  const std::lock_guard lock(mutex);
  const std::string path = PartPath(name);
  // A failed dlopen leaves nullptr in the map, so the next call tries to load the part again.
  void*& part = parts[name];
  // The part stays loaded until the program ends: what it fills, and the
  // handlers it installs, are used until then.
  if (part == nullptr) part = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (part == nullptr) {
    const char* reason = dlerror();
    throw Error(Utf8ToGbk(Utf8("cannot load " + path + ": " + (reason != nullptr ? reason : "unknown error"))));
  }
  void* entry = dlsym(part, symbol);
  if (entry == nullptr) throw Error(Utf8ToGbk(Utf8(path + " has no entry " + symbol)));
  return entry;
}

void OpenPart(const std::string& name) {
  static std::mutex mutex;
  static std::set<std::string> opened;
  const std::lock_guard lock(mutex);
  if (opened.count(name) != 0) return;
  using Start = void (*)();
  reinterpret_cast<Start>(PartSymbol(name, "TalvenPartStart"))();
  opened.insert(name);
}

void ThrowPartLacks(const std::string& part) {
  throw Error(Utf8ToGbk(Utf8(PartPath(part) + " does not provide what it should")));
}

}  // namespace talven
