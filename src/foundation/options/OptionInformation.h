#pragma once

#include <string>
#include <vector>

#include "foundation/options/OptionType.h"

namespace ZEV {

// One server-pushed option, copied by value. Which fields mean something
// depends on the type: enabled/mandatory for policies and the user-record
// options, the list for policies that are not of unit "bool", the value for
// limits, the text for web links. Fields not given start at 0, false or
// empty; the text at the web site address.
class OptionInformation {
 public:
  OptionInformation();
  // The record of an option the service has not sent: 2000 for type 9,
  // 1000 for types 10 and 11, the single-sign-on page for type 19.
  explicit OptionInformation(OptionType type);
  OptionInformation(long long id, OptionType type, bool mandatory, bool enabled);
  OptionInformation(long long id, OptionType type, bool mandatory, unsigned long long value);
  OptionInformation(long long id, OptionType type, bool mandatory, std::vector<std::wstring> list);
  OptionInformation(long long id, OptionType type, bool mandatory, const std::wstring& text);
  // Without this a string literal would choose the bool form.
  OptionInformation(long long id, OptionType type, bool mandatory, const wchar_t* text);

  long long GetID() const { return id_; }
  OptionType GetOptionType() const { return type_; }
  bool GetEnabled() const { return enabled_; }
  bool GetMandatory() const { return mandatory_; }
  unsigned long long GetValue() const { return value_; }
  const std::vector<std::wstring>& GetList() const { return list_; }
  std::wstring GetStringValue() const { return text_; }

 private:
  long long id_ = 0;  // the service's item or link ID; 0 for the others
  OptionType type_ = kOptionLink0;
  bool enabled_ = false;
  bool mandatory_ = false;  // the user may not override the option
  std::vector<std::wstring> list_;
  unsigned long long value_ = 0;
  std::wstring text_;
};

}  // namespace ZEV
