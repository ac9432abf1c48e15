/*
 * Builds the argument string of a call in one pass over the tree, once in full and once without
 * the secret items, and appends such a string to a URL.
 */
#include "serverapi/ServerCallArguments.h"

#include "serverapi/URLEncoding.h"

namespace ZEV {

namespace {

void Join(std::wstring& into, const std::wstring& item) {
  if (!into.empty()) {
    into += L'&';
  }
  into += item;
}

}  // namespace

ServerCallArguments ServerCallArguments::Build(const boost::property_tree::wptree* arguments) {
  ServerCallArguments result;
  if (arguments == nullptr) {
    return result;
  }
  for (const auto& child : *arguments) {
    const std::wstring& key = child.first;
    const std::wstring value = child.second.data();
    std::wstring item;
    bool secret = false;
    if (key == kPostAsIsKey) {
      item = value;
      secret = value.find(L"</email><samlData>") != std::wstring::npos;
    } else {
      item = key + L"=" + URLEncodeParameter(value);
      secret = key == L"password";
    }
    // The separator depends on what the target already holds, so a skipped secret leaves no stray
    // "&": user=a, password=b, lang=c gives the loggable text "user=a&lang=c".
    Join(result.text, item);
    if (!secret) {
      Join(result.loggable, item);
    }
  }
  return result;
}

std::wstring AppendArgString(const std::wstring& url, const std::wstring& arguments) {
  return url + (url.find(L'?') == std::wstring::npos ? L"?" : L"&") + arguments;
}

}  // namespace ZEV
