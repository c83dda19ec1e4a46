/*
 * Connects the interpreter's script hooks to the engine. Reads and function calls go to callbacks
 * set on the engine parser, while assignments and cancel checks go to the active resolver. With no
 * resolver, a default scope takes assignments and cancel reads false. The split functions pass
 * every expression from non-jump code lines to a TfrFunctionSplitter.
 */
#include "report/expr/interpreter.h"

#include "report/expr/parser.h"
#include "report/expr/resolver.h"
#include "report/expr/splitter.h"

namespace talven {

void TInterpretator::GetScriptValue(const std::string& name, Variant& value) {
  // With no callback set, value is left as passed in.
  if (const auto& callback = EngineParser().OnGetValue) callback(name, value);
}

void TInterpretator::SetScriptValue(const std::string& name, const Variant& value) {
  if (TfrResolver* resolver = ActiveResolver()) {
    resolver->Scope().SetScriptValue(name, value);
  } else {
    // With no active resolver, a default-constructed scope receives the assignment.
    TfrResolveScope neutral;
    neutral.SetScriptValue(name, value);
  }
}

void TInterpretator::GetRoutedValue(const std::string& name, TfrNameRoute& route, Variant& value) {
  // Without a routed callback, the route is ignored and a plain lookup is done.
  if (const auto& callback = EngineParser().OnGetRoutedValue) callback(name, route, value);
  else GetScriptValue(name, value);
}

void TInterpretator::SetRoutedValue(const std::string& name, const Variant& value, TfrNameRoute& route) {
  if (TfrResolver* resolver = ActiveResolver()) resolver->AssignScriptValue(name, value, route);
  else SetScriptValue(name, value);
}

void TInterpretator::CallScriptFunction(const std::string& name, const std::string& p1, const std::string& p2,
                                        const std::string& p3, Variant& result) {
  if (const auto& callback = EngineParser().OnFunction) callback(name, p1, p2, p3, result);
}

bool TInterpretator::ScriptCancelled() {
  TfrResolver* resolver = ActiveResolver();
  return resolver != nullptr && resolver->Scope().ScriptCancelled();
}

TInterpretator& EngineInterpreter() {
  // One interpreter is shared by all callers, created on first use.
  static TInterpretator interpreter;
  return interpreter;
}

void SplitScriptExpressions(const std::vector<std::string>& code, TfrFunctionSplitter& splitter) {
  for (const std::string& line : code) {
    const TfrCodeLine l = ReadCodeLine(line);
    // Jump lines carry no expression to split.
    if (l.kind != TfrCodeKind::Jump) splitter.Split(l.expression);
  }
}

void SplitScriptExpressions(const std::vector<std::string>& code, const std::vector<std::string>& matchFuncs,
                            const TfrVariables& variables, std::vector<std::string>& splitTo) {
  // The splitter appends its results to splitTo.
  TfrFunctionSplitter splitter(matchFuncs, splitTo, variables);
  SplitScriptExpressions(code, splitter);
}

}  // namespace talven
