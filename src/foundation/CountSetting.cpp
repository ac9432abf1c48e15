/*
 * Reads a count from the preferences, replaces missing or unreadable text with the fallback, then
 * applies the upper limit.
 */
#include "foundation/CountSetting.h"

#include <algorithm>
#include <string>

#include "foundation/DecimalText.h"
#include "foundation/IPreferences.h"
#include "foundation/Log.h"

namespace ZEV {

std::size_t ReadCountSetting(const wchar_t* key, std::size_t fallback, std::size_t most) {
  const std::wstring text = IPreferences::Instance()->GetStringSetting(key, L"");
  unsigned long long value = fallback;
  if (!text.empty() && !ParseDecimalUInt64(text, value)) {
    ZEVLOG_WRITE(ZEVLOG::kWarn, ZEVLOG::kConfig,
                 L"Ignoring setting " << key << L": \"" << text << L"\" is not a number; using "
                                      << fallback);
    value = fallback;
  }
  // The limit also binds the fallback: 8 with a most of 4 gives 4. Comparing before the cast keeps
  // a large value from being truncated first.
  return static_cast<std::size_t>(std::min<unsigned long long>(value, most));
}

}  // namespace ZEV
