/*
 * Turns folder enumeration values into fixed texts for log lines. Each function uses the value as
 * an index into its own table after a range check, and a value that fails the check is logged and
 * answered with an "unknown" text, so the caller gets a printable pointer either way.
 */
#include "localdb/RecordPropertyNames.h"

#include "foundation/Log.h"

namespace {

// The position in the table is the enumeration value, so the order must follow ZEVFolderType:
// index 2 is ZEVSharedRootFolder, index 5 ZEVLocalContent. A new enumerator needs its text at the
// matching place.
const wchar_t* const kFolderTypeTexts[] = {
    L"ZEVFolderType::ZEVPrivateFolder",          L"ZEVFolderType::ZEVPublicFolder",
    L"ZEVFolderType::ZEVSharedRootFolder",       L"ZEVFolderType::ZEVSharedSubFolder",
    L"ZEVFolderType::ZEVReadOnlyReceivedFolder", L"ZEVFolderType::ZEVLocalContent",
};

const wchar_t* const kFolderShareTypeTexts[] = {
    L"ZEVFolderShareType::ZEVParentFolderShared",
    L"ZEVFolderShareType::ZEVTopLevelFolderShared",
    L"ZEVFolderShareType::ZEVChildFolderShared",
    L"ZEVFolderShareType::ZEVNoFolderShared",
};

const wchar_t* const kFolderOwnerTypeTexts[] = {
    L"ZEVFolderOwnerType::ZEVFolderOwner",
    L"ZEVFolderOwnerType::ZEVFolderNotOwner",
};

// Takes the array by reference so that its length is deduced at compile time; the range checks
// then follow a table that grows.
template <std::size_t N>
constexpr unsigned Count(const wchar_t* const (&)[N]) {
  return static_cast<unsigned>(N);
}

}  // namespace

// The enumerations may arrive holding any int (casts, database values), so the
// range test is made on the unsigned value: negative values are out of range.
const wchar_t* ZEVFolderTypeStr(ZEVFolderType type) {
  const int value = static_cast<int>(type);
  // With six texts, 5 passes and 6 does not; -1 turns into the largest unsigned value and fails
  // too.
  if (static_cast<unsigned>(value) < Count(kFolderTypeTexts)) {
    return kFolderTypeTexts[value];
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile, L"Unrecognized ZEVFolderType value " << value);
  return L"ZEVFolderType::unknown";
}

const wchar_t* ZEVFolderShareTypeStr(ZEVFolderShareType type) {
  const int value = static_cast<int>(type);
  if (static_cast<unsigned>(value) < Count(kFolderShareTypeTexts)) {
    return kFolderShareTypeTexts[value];
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile, L"Unrecognized ZEVFolderShareType value " << value);
  return L"ZEVFolderShareType::unknown";
}

const wchar_t* ZEVFolderOwnerTypeStr(ZEVFolderOwnerType type) {
  const int value = static_cast<int>(type);
  if (static_cast<unsigned>(value) < Count(kFolderOwnerTypeTexts)) {
    return kFolderOwnerTypeTexts[value];
  }
  ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kFile, L"Unrecognized ZEVFolderOwnerType value " << value);
  return L"ZEVFolderOwnerType::unknown";
}
