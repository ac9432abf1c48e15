#pragma once

#include <string>

namespace ZEV {

// One waiting change of the selective synchronisation: the folder's sync ID
// and the selection the user wants (true: synchronise it).
struct SSSpec {
  std::wstring FolderID;
  bool Selected = false;
};

}  // namespace ZEV
