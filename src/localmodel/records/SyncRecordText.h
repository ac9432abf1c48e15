#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>

namespace ZEV {
namespace SyncRecordText {

// The printed forms shared by the file and the folder record of a pass.

struct ActionName {
  std::uint64_t bit;
  const wchar_t* name;
};

// opening + the name and a blank of each set bit in table order (noneName
// and a blank for an empty set) + "]". Bits outside the table print nothing.
template <std::size_t N>
std::wstring ActionSet(const wchar_t* opening, const wchar_t* noneName,
                       const ActionName (&table)[N], std::uint64_t actions) {
  std::wstring text = opening;
  if (actions == 0) {
    text += noneName;
    text += L' ';
  }
  for (const ActionName& action : table) {
    if ((actions & action.bit) != 0) {
      text += action.name;
      text += L' ';
    }
  }
  return text + L"]";
}

// " Local" + local record's LogInfo() + " ", or " UNKNOWN ", then "Remote" +
// remote record's LogInfo(), or " UNKNOWN ". Either may be null.
template <class Record>
std::wstring LogInfo(const Record* local, const Record* remote) {
  std::wstring text = L" Local";
  text += local != nullptr ? local->LogInfo() + L" " : L" UNKNOWN ";
  text += L"Remote";
  text += remote != nullptr ? remote->LogInfo() : L" UNKNOWN ";
  return text;
}

// A line end, then "\t <label>: " with the record's log info, the four states
// in the full record log form ("NULL " when absent) and a tab with the
// actions, each line ended by std::endl.
template <class Record>
std::wostream& Dump(std::wostream& out, const wchar_t* label, const std::wstring& logInfo,
                    const Record* localCurrent, const Record* localLast,
                    const Record* remoteCurrent, const Record* remoteLast,
                    const std::wstring& actions) {
  out << std::endl;
  out << L"\t " << label << L": " << logInfo << std::endl;
  out << L"\t LocalCurrent: " << localCurrent << std::endl;
  out << L"\t LocalLast: " << localLast << std::endl;
  out << L"\t RemoteCurrent: " << remoteCurrent << std::endl;
  out << L"\t RemoteLast: " << remoteLast << std::endl;
  out << L"\t" << actions << std::endl;
  return out;
}

}  // namespace SyncRecordText
}  // namespace ZEV
