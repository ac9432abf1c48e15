/*
 * Turns text into a boolean and back, with one template behind the narrow and wide readers so that
 * both follow the same rules.
 */
#include "foundation/BoolText.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>

namespace ZEV {

namespace {

template <typename Text>
bool IsTrueText(const Text& text, const Text& one, const Text& yes, const Text& truth) {
  const Text trimmed = boost::algorithm::trim_copy(text);
  return trimmed == one || boost::algorithm::iequals(trimmed, yes) ||
         boost::algorithm::iequals(trimmed, truth);
}

}  // namespace

bool BoolFromText(const std::wstring& text) {
  // The template argument is spelled out because deduction from the literals would conflict with
  // std::wstring.
  return IsTrueText<std::wstring>(text, L"1", L"yes", L"true");
}

bool BoolFromText(const std::string& text) {
  return IsTrueText<std::string>(text, "1", "yes", "true");
}

const wchar_t* BoolToText(bool value) { return value ? L"1" : L"0"; }

}  // namespace ZEV
