#pragma once

#include <string>

#include "platform/trash/FreedesktopTrash.h"

namespace ZEV {

// Moves an item to the user's trash under its own name, or, when the trash already holds
// that name, under "<name> N" for the first N from 1 to 1000 that is free there (neither an
// item nor its info entry). When all are taken, nothing moves and the result says EEXIST.
//
// Holds no state; any thread may call. Logs nothing: the caller logs the result.
class SafeTrash {
 public:
  // $XDG_DATA_HOME/Trash
  static std::wstring HomeTrash();

  // The first free name in the trash for an item called name; empty when all are taken.
  static std::wstring FreeName(const std::wstring& name, const std::wstring& homeTrash);

  static FreedesktopTrash::Result Move(const std::wstring& path,
                                       const std::wstring& homeTrash = HomeTrash());
};

}  // namespace ZEV
