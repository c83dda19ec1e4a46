#include "base/parts.h"

#include <dlfcn.h>

#include <mutex>
#include <set>

#include "base/error.h"
#include "base/own_folder.h"
#include "base/text.h"

namespace talven {

namespace {

std::string PartPath(const std::string& name) { return OwnFolder() + "talven_" + name + ".so"; }

}  // namespace

void OpenPart(const std::string& name) {
  static std::mutex mutex;
  static std::set<std::string> opened;
  const std::lock_guard lock(mutex);
  if (opened.count(name) != 0) return;
  const std::string path = PartPath(name);
  // The part stays loaded until the program ends: what it fills is used
  // until then.
  void* part = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (part == nullptr) {
    const char* reason = dlerror();
    throw Error(Utf8ToGbk("cannot load " + path + ": " + (reason != nullptr ? reason : "unknown error")));
  }
  using Start = void (*)();
  auto start = reinterpret_cast<Start>(dlsym(part, "TalvenPartStart"));
  if (start == nullptr) throw Error(Utf8ToGbk(path + " has no entry TalvenPartStart"));
  start();
  opened.insert(name);
}

void ThrowPartLacks(const std::string& part) {
  throw Error(Utf8ToGbk(PartPath(part) + " does not provide what it should"));
}

}  // namespace talven
