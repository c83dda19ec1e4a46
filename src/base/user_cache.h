// The user's cache folder for the program: what it keeps between runs to
// save work (which database files passed their check, which font files the
// faces resolved to). Everything in it can be made again: a folder that
// cannot be made or written only costs the work it would have saved.
#pragma once

#include <string>

namespace talven {

// "$XDG_CACHE_HOME/talven/" or "$HOME/.cache/talven/", made when missing;
// empty when there is no such folder and none can be made.
std::string UserCacheFolder();

}  // namespace talven
