// talven frp print, one of the verbs of talven frp.
#pragma once

#include "app/command.h"

namespace talven::app {

Verb FrpPrintVerb();

}  // namespace talven::app
