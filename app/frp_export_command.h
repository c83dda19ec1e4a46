// talven frp export, one of the verbs of talven frp.
#pragma once

#include "app/command.h"

namespace talven::app {

Verb FrpExportVerb();

}  // namespace talven::app
