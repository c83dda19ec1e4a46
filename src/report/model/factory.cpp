/*
 * Makes report objects from their stream type code or add-in class name, and gives each a fresh
 * ObjectId from one engine-wide counter. Built-in classes sit in a fixed table, while add-ins
 * enter a registry at program start through RegisterAddIn. ObjectClasses joins both lists for
 * lookup by class name.
 */
#include "report/model/factory.h"

#include <utility>

#include "report/model/band_view.h"
#include "report/model/line_view.h"
#include "report/model/memo_view.h"
#include "report/model/picture_view.h"
#include "report/model/prepare_state.h"
#include "report/model/subreport_view.h"

namespace talven {

namespace {

int objectCounter = 0;

// This is a function-local static, so registrars that run at program start find it already
// constructed.
std::vector<TfrAddInEntry>& Registry() {
  static std::vector<TfrAddInEntry> entries;
  return entries;
}

template <class T>
TfrObjectClass BuiltIn(int typeCode) {
  // A temporary T is built only to ask for its ClassName.
  return {typeCode, T().ClassName(), [] { return std::unique_ptr<TfrView>(std::make_unique<T>()); }};
}

// The built-in classes, by type code.
const std::vector<TfrObjectClass>& BuiltIns() {
  static const std::vector<TfrObjectClass> classes = {
      BuiltIn<TfrMemoView>(gtMemo),         BuiltIn<TfrPictureView>(gtPicture), BuiltIn<TfrBandView>(gtBand),
      BuiltIn<TfrSubReportView>(gtSubReport), BuiltIn<TfrLineView>(gtLine),
  };
  return classes;
}

}  // namespace

std::vector<TfrObjectClass> ObjectClasses() {
  std::vector<TfrObjectClass> classes = BuiltIns();
  // Each call builds a fresh copy, with the add-ins tagged gtAddIn.
  for (const TfrAddInEntry& e : Registry()) classes.push_back({gtAddIn, e.ClassName, e.Create});
  return classes;
}

std::optional<TfrObjectClass> FindObjectClass(std::string_view className) {
  for (TfrObjectClass& c : ObjectClasses())
    if (c.ClassName == className) return std::move(c);
  return std::nullopt;
}

const std::vector<TfrAddInEntry>& AddIns() { return Registry(); }

void RegisterAddIn(std::type_index cls, std::string className, std::function<std::unique_ptr<TfrView>()> create,
                   std::string hint) {
  auto& entries = Registry();
  for (const TfrAddInEntry& e : entries)
    if (e.Class == cls) return;
  entries.push_back(TfrAddInEntry{cls, std::move(className), std::move(create), std::move(hint), 0});
}

std::unique_ptr<TfrView> MakeObject(int typeCode, std::string_view className) {
  std::unique_ptr<TfrView> view;
  switch (typeCode) {
    case gtMemo:
    case gtPicture:
    case gtBand:
    case gtSubReport:
    case gtLine:
      for (const TfrObjectClass& c : BuiltIns())
        if (c.TypeCode == typeCode) view = c.Create();
      break;
    case gtAddIn: {
      for (const TfrAddInEntry& e : Registry())
        if (e.ClassName == className) {
          view = e.Create();
          view->TypeCode = gtAddIn;
          break;
        }
      if (!view) {
        PrepareState& state = EngineState();
        state.ErrorFlag = true;
        // The text grows with each failure: missing A and then B gives A, a carriage return, B and
        // a carriage return, and the exception carries all of it.
        state.ErrorText += std::string(className) + "\r";
        throw TfrClassNotFound(state.ErrorText);
      }
      break;
    }
    default: return nullptr;
  }
  view->ObjectId = TakeObjectId();
  return view;
}

int ObjectCounter() { return objectCounter; }
// Post-increment: with the counter at 5, the object gets ObjectId 5 and the counter becomes 6.
int TakeObjectId() { return objectCounter++; }

}  // namespace talven
