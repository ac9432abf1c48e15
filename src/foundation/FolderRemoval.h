#pragma once

#include <string>

namespace ZEVFS {

// Moves the folder at the absolute path, unlocked, into the user's trash as
// "<name> <new GUID>" (a name that cannot collide with what is there), with a
// trash info entry recording where it came from. After a successful move the
// old path is left alone: anything created there since belongs to the user.
// A failed move is logged and thrown through ThrowFileIOError (the folder
// stays where it was, unlocked); ConfigurationException and
// ApplicationException of the application manager pass through. Any thread.
void DeleteFolderViaTrash(const std::wstring& path);

}  // namespace ZEVFS
