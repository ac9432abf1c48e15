#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "localdb/records/RecordLogForm.h"

namespace ZEV {
namespace SyncRecordText {

// The printed forms shared by the file and the folder record of a pass. They
// go into detail lines written for every record: each is built in one text
// reserved up front.

// Room reserved for an action set: the usual few names fit.
constexpr std::size_t kActionSetRoom = 128;

struct ActionName {
  std::uint64_t bit;
  const wchar_t* name;
};

// opening + the name and a blank of each set bit in table order (noneName
// and a blank for an empty set) + "]". Bits outside the table print nothing.
template <std::size_t N>
std::wstring ActionSet(const wchar_t* opening, const wchar_t* noneName,
                       const ActionName (&table)[N], std::uint64_t actions) {
  std::wstring text;
  text.reserve(kActionSetRoom);
  text += opening;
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
  text += L']';
  return text;
}

// " Local" + local record's LogInfo() + " ", or " UNKNOWN ", then "Remote" +
// remote record's LogInfo(), or " UNKNOWN ", then the tail. Either record may
// be null.
template <class Record>
std::wstring LogInfo(const Record* local, const Record* remote, std::wstring_view tail = {}) {
  static constexpr std::wstring_view kUnknown = L" UNKNOWN ";
  std::wstring text;
  text.reserve(2 * RecordLogForm::kLogInfoRoom + tail.size());
  text.append(L" Local", 6);
  if (local != nullptr) {
    local->AppendLogInfo(text);
    text += L' ';
  } else {
    text += kUnknown;
  }
  text.append(L"Remote", 6);
  if (remote != nullptr) {
    remote->AppendLogInfo(text);
  } else {
    text += kUnknown;
  }
  text += tail;
  return text;
}

// A line end, then "\t <label>: " with the record's log info, the four states
// in the full record log form ("NULL " when absent) and a tab with the
// actions, each line ended by a line end; the stream is flushed at the end,
// as std::endl after the last line would.
template <class Record>
std::wostream& Dump(std::wostream& out, const wchar_t* label, std::wstring_view logInfo,
                    const Record* localCurrent, const Record* localLast,
                    const Record* remoteCurrent, const Record* remoteLast,
                    std::wstring_view actions) {
  std::wstring text;
  // Room for the fixed text and four states of typical length.
  text.reserve(64 + 4 * 448 + logInfo.size() + actions.size());
  text.append(L"\n\t ", 3);
  text += label;
  text.append(L": ", 2);
  text += logInfo;
  text.append(L"\n\t LocalCurrent: ", 17);
  AppendLogForm(text, localCurrent);
  text.append(L"\n\t LocalLast: ", 14);
  AppendLogForm(text, localLast);
  text.append(L"\n\t RemoteCurrent: ", 18);
  AppendLogForm(text, remoteCurrent);
  text.append(L"\n\t RemoteLast: ", 15);
  AppendLogForm(text, remoteLast);
  text.append(L"\n\t", 2);
  text += actions;
  text += L'\n';
  return out << text << std::flush;
}

}  // namespace SyncRecordText
}  // namespace ZEV
