#pragma once

// One folder's state on one side (local disk or server): a plain value record.
//
// Header-only on purpose: the databases below the local workspace model store
// and load these records, so the record needs nothing but foundation and the
// shared property names (zev_localdb), and its users need not link
// zev_localmodel.
//
// No locking: a record is used by one thread at a time; share it as a const
// copy. The default constructor reads the "WSID" preference, which any thread
// may do.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/IPreferences.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/records/ExtendedProperties.h"
#include "localdb/records/RecordLogForm.h"

namespace ZEV {

class FolderInformation {
 public:
  // Kept in step with "FOLDERTYPE". Any int is a valid value to hold: a
  // number outside the enumerators changes the value but not the text.
  enum Type : std::int32_t {
    Private = 0,
    Shared = 1,
    Public = 2,
  };
  // Kept in step with "SHAREDFLAGS", with the same latitude as Type.
  enum SharedFlags : std::int32_t {
    NotShared = 0,
    ParentShared = 1,
    ChildShared = 2,
    TopLevelShared = 3,
  };

  // Takes the owning workspace from the "WSID" preference at this moment, so
  // records made before and after sign-in differ in "WSID".
  FolderInformation() {
    properties_.CopyDefaults(DefaultProperties());
    SetOwningWorkspace(IPreferences::Instance()->GetStringSetting(WS::kWsWorkspaceID, L"0"));
  }

  const std::wstring& GetParentFolderID() const { return parentFolderID_; }
  void SetParentFolderID(const std::wstring& id) { parentFolderID_ = id; }
  const std::wstring& GetFolderID() const { return folderID_; }
  void SetFolderID(const std::wstring& id) { folderID_ = id; }
  const std::wstring& GetFolderName() const { return folderName_; }
  void SetFolderName(const std::wstring& name) { folderName_ = name; }
  const std::wstring& GetFolderVersionID() const { return folderVersionID_; }
  void SetFolderVersionID(const std::wstring& version) { folderVersionID_ = version; }

  bool IsReadOnly() const { return readOnly_; }
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

  Type GetFolderType() const { return type_; }
  void SetFolderType(Type type) {
    type_ = type;
    if (const wchar_t* text = TypeText(type)) {
      properties_.Set(FOLDER_TYPE_PROPERTY, text);
    }
  }

  SharedFlags GetSharedFlag() const { return sharedFlags_; }
  void SetSharedFlag(SharedFlags flags) {
    sharedFlags_ = flags;
    if (const wchar_t* text = SharedFlagsText(flags)) {
      properties_.Set(FOLDER_SHARED_FLAGS, text);
    }
  }

  // Decimal texts, compared as texts ("10" and "010" differ).
  std::wstring GetFolderSize() const { return GetExtendedProperty(FOLDER_SIZE); }
  void SetFolderSize(const std::wstring& size) { SetExtendedProperty(FOLDER_SIZE, size); }
  std::wstring GetFolderTotalSize() const { return GetExtendedProperty(FOLDER_TOTALSIZE); }
  void SetFolderTotalSize(const std::wstring& size) { SetExtendedProperty(FOLDER_TOTALSIZE, size); }

  std::wstring GetOwningWorkspace() const { return GetExtendedProperty(FOLDER_WSID); }
  void SetOwningWorkspace(const std::wstring& workspaceID) {
    SetExtendedProperty(FOLDER_WSID, workspaceID);
  }

  // The committed selection; true only for exactly "1".
  bool IsSelectedForSync() const {
    return GetExtendedProperty(FOLDER_SELECTED) == FOLDER_PROP_TRUE;
  }
  void SetSelectedForSync(bool selected) {
    SetExtendedProperty(FOLDER_SELECTED, selected ? FOLDER_PROP_TRUE : FOLDER_PROP_FALSE);
  }

  // "TOGGLESELECTED": a switch of the committed selection is pending, to be
  // carried out by the next pass. True only for exactly "1".
  bool IsSelectionSwitchPending() const {
    return GetExtendedProperty(FOLDER_TOGGLE_SELECTED) == FOLDER_PROP_TRUE;
  }

  // True only for exactly "1".
  bool IsLocalContent() const {
    return GetExtendedProperty(FOLDER_LOCAL_CONTENT) == FOLDER_PROP_TRUE;
  }
  void SetLocalContent(bool local) {
    SetExtendedProperty(FOLDER_LOCAL_CONTENT, local ? FOLDER_PROP_TRUE : FOLDER_PROP_FALSE);
  }

  // Empty when the key is absent; the map is not changed.
  std::wstring GetExtendedProperty(std::wstring_view key) const { return properties_.Get(key); }
  // As GetExtendedProperty, without a copy: valid until the record changes.
  std::wstring_view GetExtendedPropertyView(std::wstring_view key) const {
    return properties_.View(key);
  }

  // An empty "SELECTED" is stored as "1", an empty "TOGGLESELECTED" or
  // "LOCALCONTENT" as "0". A known "FOLDERTYPE" or "SHAREDFLAGS" text also sets
  // the matching enumeration (exact, case-sensitive); an unknown text is
  // stored and leaves the enumeration as it was.
  void SetExtendedProperty(std::wstring_view key, const std::wstring& value) {
    if (key == FOLDER_SELECTED) {
      properties_.Set(key, value.empty() ? FOLDER_PROP_TRUE : value);
      return;
    }
    if (key == FOLDER_TOGGLE_SELECTED || key == FOLDER_LOCAL_CONTENT) {
      properties_.Set(key, value.empty() ? FOLDER_PROP_FALSE : value);
      return;
    }
    properties_.Set(key, value);
    if (key == FOLDER_TYPE_PROPERTY) {
      for (Type type : {Private, Shared, Public}) {
        if (value == TypeText(type)) {
          type_ = type;
        }
      }
    } else if (key == FOLDER_SHARED_FLAGS) {
      for (SharedFlags flags : {NotShared, ParentShared, ChildShared, TopLevelShared}) {
        if (value == SharedFlagsText(flags)) {
          sharedFlags_ = flags;
        }
      }
    }
  }

  // All keys, ascending.
  std::vector<std::wstring> GetExtendedPropertyNames() const { return properties_.Names(); }

  // Drops what the server told about the folder once the folder
  // synchronisation has created or put it; identity, names, version and the
  // selection and local-content flags stay.
  void ResetMetadata() {
    SetReadOnly(false);
    SetFolderSize(L"0");
    SetFolderTotalSize(L"0");
    SetFolderType(Private);
    SetSharedFlag(NotShared);
    SetOwningWorkspace(L"0");
  }

  // " [FolderInfo:  {Name::n} {FolderID::i} {ParentFolderID::p}] "
  std::wstring LogInfo() const {
    std::wstring text;
    text.reserve(RecordLogForm::kLogInfoRoom);
    AppendLogInfo(text);
    return text;
  }
  // LogInfo() appended to a text being built.
  void AppendLogInfo(std::wstring& out) const {
    out.append(L" [FolderInfo: ", 14);
    RecordLogForm::AppendItem(out, L"Name", folderName_);
    RecordLogForm::AppendItem(out, L"FolderID", folderID_);
    RecordLogForm::AppendItem(out, L"ParentFolderID", parentFolderID_);
    out.append(L"] ", 2);
  }

  // The property text of a type or flag value, null for other numbers.
  static const wchar_t* TypeText(Type type) {
    switch (type) {
      case Private:
        return FOLDER_PROP_PRIVATE;
      case Shared:
        return FOLDER_PROP_SHARED;
      case Public:
        return FOLDER_PROP_PUBLIC;
    }
    return nullptr;
  }
  static const wchar_t* SharedFlagsText(SharedFlags flags) {
    switch (flags) {
      case NotShared:
        return FOLDER_PROP_NOTSHARED;
      case ParentShared:
        return FOLDER_PROP_PARENTSHARED;
      case ChildShared:
        return FOLDER_PROP_CHILDSHARED;
      case TopLevelShared:
        return FOLDER_PROP_TLSHARED;
    }
    return nullptr;
  }

 private:
  // Everything a default record holds but the workspace, built once: every pass makes records
  // by the thousand, most of them only to fill them from a row at once. The members' own
  // defaults (not read-only, private, not shared) match these texts.
  static const ExtendedProperties& DefaultProperties() {
    static const ExtendedProperties defaults = [] {
      ExtendedProperties properties;
      properties.Set(FOLDER_SIZE, L"0");
      properties.Set(FOLDER_TOTALSIZE, L"0");
      properties.Set(FOLDER_TYPE_PROPERTY, TypeText(Private));
      properties.Set(FOLDER_SHARED_FLAGS, SharedFlagsText(NotShared));
      properties.Set(FOLDER_SELECTED, FOLDER_PROP_TRUE);
      properties.Set(FOLDER_LOCAL_CONTENT, FOLDER_PROP_FALSE);
      properties.Set(FOLDER_TOGGLE_SELECTED, FOLDER_PROP_FALSE);
      properties.Set(FOLDER_WSID, std::wstring());
      return properties;
    }();
    return defaults;
  }

  std::wstring parentFolderID_;
  std::wstring folderID_;
  std::wstring folderName_;
  std::wstring folderVersionID_;
  bool readOnly_ = false;
  ExtendedProperties properties_;
  Type type_ = Private;
  SharedFlags sharedFlags_ = NotShared;
};

// The full log form: " [FolderInfo: " with name, IDs, read-only flag, version
// and the eight folder properties, then "] "; "NULL " for null. No line end:
// the caller's log line adds it. AppendLogForm adds the same text to a text
// being built.
inline void AppendLogForm(std::wstring& out, const FolderInformation* folder) {
  if (folder == nullptr) {
    out.append(L"NULL ", 5);
    return;
  }
  out.append(L" [FolderInfo: ", 14);
  RecordLogForm::AppendItem(out, L"Name", folder->GetFolderName());
  RecordLogForm::AppendItem(out, L"FolderID", folder->GetFolderID());
  RecordLogForm::AppendItem(out, L"ParentFolderID", folder->GetParentFolderID());
  RecordLogForm::AppendItem(out, L"Readonly", folder->IsReadOnly() ? L"1" : L"0");
  RecordLogForm::AppendItem(out, L"Version", folder->GetFolderVersionID());
  static constexpr std::wstring_view kKeys[] = {
      FOLDER_TYPE_PROPERTY, FOLDER_SIZE,     FOLDER_TOTALSIZE,       FOLDER_SHARED_FLAGS,
      FOLDER_WSID,          FOLDER_SELECTED, FOLDER_TOGGLE_SELECTED, FOLDER_LOCAL_CONTENT};
  for (const std::wstring_view key : kKeys) {
    RecordLogForm::AppendItem(out, key, folder->GetExtendedPropertyView(key));
  }
  out.append(L"] ", 2);
}

inline std::wostream& operator<<(std::wostream& out, const FolderInformation* folder) {
  if (folder == nullptr) {
    return out << L"NULL ";
  }
  std::wstring text;
  // Room for the fixed text and typical property values.
  text.reserve(320 + folder->GetFolderName().size() + folder->GetFolderID().size() +
               folder->GetParentFolderID().size() + folder->GetFolderVersionID().size());
  AppendLogForm(text, folder);
  return out << text;
}

}  // namespace ZEV
