// The object factory, the engine-wide object counter and the registry of
// add-in object classes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "base/error.h"
#include "report/model/view.h"

namespace talven {

// An add-in class name that no registered class has; the message is the
// engine's list of missing class names, each followed by a carriage return.
class TfrClassNotFound : public Error {
 public:
  using Error::Error;
};

struct TfrAddInEntry {
  std::type_index Class;
  std::string ClassName;
  std::function<std::unique_ptr<TfrView>()> Create;
  std::string Hint;  // for editing tools
  int Reserved = 0;
};

// The registry, in registration order. Every add-in class registers itself
// by one line in its own file (TALVEN_ADDIN_CLASS below); no list here names
// them.
const std::vector<TfrAddInEntry>& AddIns();

// Appends an entry unless the class is registered already.
void RegisterAddIn(std::type_index cls, std::string className, std::function<std::unique_ptr<TfrView>()> create,
                   std::string hint);
template <class T>
void RegisterAddIn(std::string hint) {
  RegisterAddIn(typeid(T), T().ClassName(), [] { return std::make_unique<T>(); }, std::move(hint));
}

// Registers an add-in class while the program starts: one line at namespace
// scope of the class's own .cpp file,
//   TALVEN_ADDIN_CLASS(TfrBarcodeView, "hint");
// The class's ClassName() must be its C++ name. The add-in libraries are
// linked whole into every program, part, module and test (talven_addin in
// cmake/Talven.cmake), so that no registration is left out of a link.
struct TfrAddInRegistrar {
  TfrAddInRegistrar(std::type_index cls, const char* className, std::unique_ptr<TfrView> (*create)(),
                    const char* hint) {
    RegisterAddIn(cls, className, create, hint);
  }
};
#define TALVEN_ADDIN_CLASS(Class, hint)                                                                       \
  [[maybe_unused]] static const ::talven::TfrAddInRegistrar talvenAddIn_##Class(                             \
      typeid(Class), #Class, []() -> std::unique_ptr<::talven::TfrView> { return std::make_unique<Class>(); }, \
      hint)

// An object class: its type code in the template stream (gtMemo to gtLine,
// or gtAddIn for a class known by its name) and how an object of it is made.
// The class itself reads and writes its record of the stream
// (ReadFromStream, WriteToStream) and names the fields of its own that the
// text form holds (TextFields), so that registering it here is all it takes.
struct TfrObjectClass {
  int TypeCode = gtAddIn;
  std::string ClassName;
  std::function<std::unique_ptr<TfrView>()> Create;
};

// Every class objects are made of: the built-in ones by type code, then the
// add-ins in registration order.
std::vector<TfrObjectClass> ObjectClasses();
// The class of that name (letter case counts), or none.
std::optional<TfrObjectClass> FindObjectClass(std::string_view className);

// Type 0 to 4: the class of the type code with its defaults. Type 10: the
// first registered add-in whose class name equals className exactly (letter
// case counts), with TypeCode 10; an unknown name sets the engine's
// missing-classes flag, appends the name and a carriage return to the
// missing-classes text and fails with TfrClassNotFound carrying that text.
// Any other code: no object. A created object takes the object counter as
// its ObjectId, and the counter moves on.
std::unique_ptr<TfrView> MakeObject(int typeCode, std::string_view className);

// The engine-wide object counter (the ObjectId the next object gets).
int ObjectCounter();
// The ObjectId of an object made now (an object read again into one kept
// from a page before takes it too); the counter moves on.
int TakeObjectId();

}  // namespace talven
