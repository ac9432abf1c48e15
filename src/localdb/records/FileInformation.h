#pragma once

// One file's state on one side (local disk or server): a plain value record.
//
// Header-only on purpose: the databases below the local workspace model store
// and load these records, so the record needs nothing but foundation and the
// shared property names (zev_localdb), and its users need not link
// zev_localmodel.
//
// No locking: a record is used by one thread at a time; share it as a const
// copy.

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/DecimalText.h"
#include "localdb/RecordPropertyNames.h"
#include "localdb/records/ExtendedProperties.h"
#include "localdb/records/RecordLogForm.h"

namespace ZEV {

class FileInformation {
 public:
  // A default record holds exactly the properties "ESIGN" "0",
  // "LOCALCONTENT" "0" and "UNIV_ID" (empty).
  FileInformation() { properties_.CopyDefaults(DefaultProperties()); }

  const std::wstring& GetFolderID() const { return folderID_; }
  void SetFolderID(std::wstring id) { folderID_ = std::move(id); }
  const std::wstring& GetFileID() const { return fileID_; }
  void SetFileID(std::wstring id) { fileID_ = std::move(id); }
  const std::wstring& GetFileName() const { return fileName_; }
  void SetFileName(std::wstring name) { fileName_ = std::move(name); }
  // Local files: decimal modification time immediately followed by the
  // decimal size. Server files: the server's revision. Compared as text only.
  const std::wstring& GetContentVersion() const { return contentVersion_; }
  void SetContentVersion(std::wstring version) { contentVersion_ = std::move(version); }

  std::uint64_t GetFileSize() const { return fileSize_; }
  void SetFileSize(std::uint64_t size) { fileSize_ = size; }
  // Whole seconds since 1970-01-01 00:00:00 UTC; neither converted nor checked.
  std::uint64_t GetCreationTime() const { return creationTime_; }
  void SetCreationTime(std::uint64_t time) { creationTime_ = time; }
  std::uint64_t GetLastModified() const { return lastModified_; }
  void SetLastModified(std::uint64_t time) { lastModified_ = time; }

  // Only bit 0 ("ESIGN") is kept; other bits are dropped.
  std::uint32_t GetCapabilities() const {
    return properties_.Holds(ESIGN_PROPERTY, FILE_PROP_TRUE) ? 1u : 0u;
  }
  void SetCapabilities(std::uint32_t bits) {
    SetExtendedProperty(ESIGN_PROPERTY, (bits & 1u) != 0 ? FILE_PROP_TRUE : FILE_PROP_FALSE);
  }

  // True only for exactly "1".
  bool IsLocalContent() const { return properties_.Holds(FILE_LOCAL_CONTENT, FILE_PROP_TRUE); }
  void SetLocalContent(bool local) {
    SetExtendedProperty(FILE_LOCAL_CONTENT, local ? FILE_PROP_TRUE : FILE_PROP_FALSE);
  }

  std::wstring GetFileUnivID() const { return GetExtendedProperty(FILE_UNIV_ID); }
  void SetFileUnivID(const std::wstring& id) { SetExtendedProperty(FILE_UNIV_ID, id); }

  // Empty when the key is absent; the map is not changed.
  std::wstring GetExtendedProperty(std::wstring_view key) const { return properties_.Get(key); }
  // As GetExtendedProperty, without a copy: valid until the record changes.
  std::wstring_view GetExtendedPropertyView(std::wstring_view key) const {
    return properties_.View(key);
  }
  // An empty "LOCALCONTENT" is stored as "0"; any other value as given.
  void SetExtendedProperty(std::wstring_view key, std::wstring value) {
    if (value.empty() && key == FILE_LOCAL_CONTENT) {
      properties_.Set(key, FILE_PROP_FALSE);
    } else {
      properties_.Set(key, std::move(value));
    }
  }
  // All keys, ascending.
  std::vector<std::wstring> GetExtendedPropertyNames() const { return properties_.Names(); }

  // " [FileInfo:  {Name::n} {FileID::i} {ParentFolderID::p} {UnivID::u}] "
  std::wstring LogInfo() const {
    std::wstring text;
    text.reserve(RecordLogForm::kLogInfoRoom);
    AppendLogInfo(text);
    return text;
  }
  // LogInfo() appended to a text being built.
  void AppendLogInfo(std::wstring& out) const {
    out.append(L" [FileInfo: ", 12);
    RecordLogForm::AppendItem(out, L"Name", fileName_);
    RecordLogForm::AppendItem(out, L"FileID", fileID_);
    RecordLogForm::AppendItem(out, L"ParentFolderID", folderID_);
    RecordLogForm::AppendItem(out, L"UnivID", properties_.View(FILE_UNIV_ID));
    out.append(L"] ", 2);
  }

 private:
  // Built once: every pass makes records by the thousand, most of them only
  // to fill them from a row at once.
  static const ExtendedProperties& DefaultProperties() {
    static const ExtendedProperties defaults = [] {
      ExtendedProperties properties;
      properties.Set(ESIGN_PROPERTY, FILE_PROP_FALSE);
      properties.Set(FILE_LOCAL_CONTENT, FILE_PROP_FALSE);
      properties.Set(FILE_UNIV_ID, std::wstring());
      return properties;
    }();
    return defaults;
  }

  std::wstring folderID_;
  std::wstring fileID_;
  std::wstring fileName_;
  std::uint64_t fileSize_ = 0;
  std::uint64_t creationTime_ = 0;
  std::uint64_t lastModified_ = 0;
  std::wstring contentVersion_;
  ExtendedProperties properties_;
};

// The full log form: " [FileInfo: " with name, IDs, universal ID, size,
// version and the four server/flag properties, then "] "; "NULL " for null.
// No line end: the caller's log line adds it. AppendLogForm adds the same
// text to a text being built.
inline void AppendLogForm(std::wstring& out, const FileInformation* file) {
  if (file == nullptr) {
    out.append(L"NULL ", 5);
    return;
  }
  out.append(L" [FileInfo: ", 12);
  RecordLogForm::AppendItem(out, L"Name", file->GetFileName());
  RecordLogForm::AppendItem(out, L"FileID", file->GetFileID());
  RecordLogForm::AppendItem(out, L"ParentFolderID", file->GetFolderID());
  RecordLogForm::AppendItem(out, L"FileUnivID", file->GetExtendedPropertyView(FILE_UNIV_ID));
  out.append(L" {Size::", 8);
  AppendDecimal(out, static_cast<unsigned long long>(file->GetFileSize()));
  out += L'}';
  RecordLogForm::AppendItem(out, L"Version", file->GetContentVersion());
  static constexpr std::wstring_view kKeys[] = {MD5HASH_PROPERTY, STORAGEID_PROPERTY,
                                                ESIGN_PROPERTY, FILE_LOCAL_CONTENT};
  for (const std::wstring_view key : kKeys) {
    RecordLogForm::AppendItem(out, key, file->GetExtendedPropertyView(key));
  }
  out.append(L"] ", 2);
}

inline std::wostream& operator<<(std::wostream& out, const FileInformation* file) {
  if (file == nullptr) {
    return out << L"NULL ";
  }
  std::wstring text;
  // Room for the fixed text, the size and typical property values.
  text.reserve(320 + file->GetFileName().size() + file->GetFileID().size() +
               file->GetFolderID().size() + file->GetContentVersion().size());
  AppendLogForm(text, file);
  return out << text;
}

}  // namespace ZEV
