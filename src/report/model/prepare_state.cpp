/*
 * Gives the current run's state and warning list, holds the process-wide hooks, and evaluates
 * method arguments through the Evaluate hook.
 */
#include "report/model/prepare_state.h"

#include <algorithm>

#include "report/model/run_context.h"

namespace talven {

PrepareState& EngineState() { return CurrentRun().State; }

void EngineWarning(const std::string& message) {
  std::vector<std::string>& warnings = CurrentRun().Warnings;
  // A repeated message is dropped, so the hook hears each warning only once per run.
  if (std::find(warnings.begin(), warnings.end(), message) != warnings.end()) return;
  warnings.push_back(message);
  if (Hooks().Warning) Hooks().Warning(message);
}

EngineHooks& Hooks() {
  static EngineHooks hooks;
  return hooks;
}

Variant EvaluateArgument(const Variant& argument) {
  if (argument.IsText() && Hooks().Evaluate) return Hooks().Evaluate(argument.textValue());
  return argument;
}

}  // namespace talven
