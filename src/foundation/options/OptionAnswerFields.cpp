/*
 * Looks up elements of a parsed answer by dotted path and converts their text. The number readers
 * share one route: fetch the text, trim it, parse it, and throw with the path and the text if
 * parsing fails.
 */
#include "foundation/options/OptionAnswerFields.h"

#include <boost/algorithm/string/trim.hpp>

#include "foundation/DecimalText.h"
#include "foundation/TextUtils.h"

namespace ZEV {

namespace {

typedef boost::property_tree::wptree Tree;

Tree::path_type PathOf(const std::wstring& path) { return Tree::path_type(path, L'.'); }

// The path goes into the message as UTF-8 because what() is narrow; OptionCall widens it again for
// its log.
[[noreturn]] void ThrowBadNumber(const std::wstring& path, const std::wstring& text) {
  throw boost::property_tree::ptree_bad_data("not a number: " + WideToUTF8(path), text);
}

}  // namespace

void ForEachChildElement(const Tree& tree, const std::wstring& path,
                         const std::function<void(const Tree&)>& each) {
  for (const auto& child : tree.get_child(PathOf(path))) {
    // Boost's XML parser files attributes, comments and text under keys such as "<xmlattr>", hence
    // the test for '<'. Nodes with an empty key are skipped too.
    if (!child.first.empty() && child.first[0] != L'<') {
      each(child.second);
    }
  }
}

std::wstring ReadTextElement(const Tree& parent, const std::wstring& path) {
  return parent.get_child(PathOf(path)).data();
}

unsigned long long ReadUnsignedElement(const Tree& parent, const std::wstring& path) {
  const std::wstring text = boost::algorithm::trim_copy(ReadTextElement(parent, path));
  unsigned long long value = 0;
  if (!ParseDecimalUInt64(text, value)) {
    ThrowBadNumber(path, text);
  }
  return value;
}

long long ReadSignedElement(const Tree& parent, const std::wstring& path) {
  const std::wstring text = boost::algorithm::trim_copy(ReadTextElement(parent, path));
  long long value = 0;
  if (!ParseDecimalInt64(text, value)) {
    ThrowBadNumber(path, text);
  }
  return value;
}

long long ReadSignedElementOrZero(const Tree& parent, const std::wstring& path) {
  // Only absence gives 0; an element that is there but holds no number still throws.
  if (!parent.get_child_optional(PathOf(path))) {
    return 0;
  }
  return ReadSignedElement(parent, path);
}

}  // namespace ZEV
