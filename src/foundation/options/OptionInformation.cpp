/*
 * Builds option values of several kinds: flag, number, list or text. The constructors that take no
 * text set it to String::kWebSiteAddress, and the one that takes only a type also fills in that
 * type's built-in default.
 */
#include "foundation/options/OptionInformation.h"

#include <utility>

namespace ZEV {

// Needed by OptionGetter::Store, whose map operator[] first makes an empty entry and then assigns
// to it.
OptionInformation::OptionInformation() : text_(String::kWebSiteAddress) {}

OptionInformation::OptionInformation(OptionType type)
    : type_(type), text_(String::kWebSiteAddress) {
  switch (type) {
    case kOptionLinkSSOLogin:
      text_ += String::kLoginSSOPath;
      break;
    // The built-in folder limits: 2000 items in all, 1000 files and 1000 folders.
    case kOptionMaxItemsInFolder:
      value_ = 2000;
      break;
    case kOptionMaxFilesInFolder:
    case kOptionMaxFoldersInFolder:
      value_ = 1000;
      break;
    default:
      break;
  }
}

OptionInformation::OptionInformation(long long id, OptionType type, bool mandatory, bool enabled)
    : id_(id),
      type_(type),
      enabled_(enabled),
      mandatory_(mandatory),
      text_(String::kWebSiteAddress) {}

OptionInformation::OptionInformation(long long id, OptionType type, bool mandatory,
                                     unsigned long long value)
    : id_(id), type_(type), mandatory_(mandatory), value_(value), text_(String::kWebSiteAddress) {}

OptionInformation::OptionInformation(long long id, OptionType type, bool mandatory,
                                     std::vector<std::wstring> list)
    : id_(id),
      type_(type),
      mandatory_(mandatory),
      list_(std::move(list)),
      text_(String::kWebSiteAddress) {}

OptionInformation::OptionInformation(long long id, OptionType type, bool mandatory,
                                     const std::wstring& text)
    : id_(id), type_(type), mandatory_(mandatory), text_(text) {}

// Without this overload a wide string literal would pick the bool constructor, since pointer to
// bool is a built-in conversion and beats the one to std::wstring. A null pointer gives an empty
// text.
OptionInformation::OptionInformation(long long id, OptionType type, bool mandatory,
                                     const wchar_t* text)
    : OptionInformation(id, type, mandatory, std::wstring(text ? text : L"")) {}

}  // namespace ZEV
