/*
 * Revisions are ordered by number, not as text, so "9" is older than "10".
 */
#include "localmodel/records/RevisionOrder.h"

#include <algorithm>
#include <optional>

namespace ZEV {

namespace {

std::optional<unsigned long long> RevisionNumber(const std::wstring& text) {
  // Nineteen digits always fit.
  if (text.empty() || text.size() > 19 ||
      !std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
    return std::nullopt;
  }
  return std::stoull(text);
}

}  // namespace

bool IsOlderRevision(const std::wstring& revision, const std::wstring& than) {
  const auto older = RevisionNumber(revision);
  const auto newer = RevisionNumber(than);
  // If either text is not a plain number, the answer is false whichever way round they are passed;
  // equal numbers also give false.
  return older && newer && *older < *newer;
}

}  // namespace ZEV
