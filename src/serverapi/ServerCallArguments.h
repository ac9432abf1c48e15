#pragma once

#include <boost/property_tree/ptree.hpp>
#include <string>

namespace ZEV {

// The argument string of a server call, built from the direct children of the argument
// tree's root in insertion order (nested children are ignored): "key=" plus the
// percent-encoded value, joined by "&"; a child keyed "@@POST-AS-IS" contributes its value
// as it is (a raw body). `loggable` is the same without the secret items: arguments named
// "password" and raw bodies carrying a SAML assertion.
struct ServerCallArguments {
  static constexpr const wchar_t* kPostAsIsKey = L"@@POST-AS-IS";

  std::wstring text;
  std::wstring loggable;

  static ServerCallArguments Build(const boost::property_tree::wptree* arguments);
};

// url + "?" + arguments, or "&" when the URL already holds a query.
std::wstring AppendArgString(const std::wstring& url, const std::wstring& arguments);

}  // namespace ZEV
