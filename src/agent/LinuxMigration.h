#pragma once

#include <string>

namespace ZEV {

// Moves an installation of the former agent (Quillmore) over to the current layout on every
// launch, before the application manager starts: the administration folder and the workspace
// folder move when the former one exists and the current one does not (a current folder is
// never overwritten or merged). When anything moved, the former preferences are copied into
// the agent's own and the former autostart entry and sidebar bookmark are removed, so that
// the UI controller's start adds the current ones.
//
// Keeps no state across launches: a launch that failed half-way completes at the next one.
// Thread contract: main thread only, during launch.
class LinuxMigration {
 public:
  // False when a folder could not be moved; FailedFolder and FailureReason then say which and
  // why. Exceptions other than local file errors leave this call.
  bool CheckForMigration();
  // The layout a launch leaves when it moved the administration folder and then failed to
  // move the workspace folder: the current administration folder without its workspace
  // folder, the former workspace folder still in place.
  static bool IsCutShort();
  bool MigrateFolderFrom(const std::wstring& from, const std::wstring& to);
  void MigratePreferences();
  void MigrateStartupItem();
  void MigrateSidebar();

  const std::wstring& FailedFolder() const { return mFailedFolder; }
  const std::wstring& FailureReason() const { return mFailureReason; }

  // $XDG_CONFIG_HOME/Quillmore/preferences.json
  static std::string FormerPreferencesPath();

 private:
  bool MoveIfFormerOnly(const std::wstring& from, const std::wstring& to, const wchar_t* what,
                        bool& migrated);
  // When the installed mark is set and the list holds an entry of that name: removes the
  // entry and the mark, so that the start adds the current entry. list is a
  // LinuxIntegrationUtils::ListType.
  void RemoveFormerEntry(int list, const wchar_t* installedKey, const wchar_t* name);

  std::wstring mFailedFolder;
  std::wstring mFailureReason;
};

}  // namespace ZEV
