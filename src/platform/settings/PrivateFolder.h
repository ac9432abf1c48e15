#pragma once

#include <string>

namespace ZEV {

// Makes the folder and its missing parents; new folders get `mode` (0700 for
// folders that hold settings, secrets or logs). True when it exists as a
// folder afterwards. Never logs: the logger uses it.
bool MakeFolders(const std::string& folder, unsigned int mode);

}  // namespace ZEV
