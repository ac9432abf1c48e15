#pragma once

#include <cstddef>
#include <string>

namespace ZEV {

// A look at an answer before the property tree's XML reader builds a tree of it. The reader
// (and the tree it builds, copies and frees) recurses once per level of nesting, so a document
// nested deep enough runs any thread out of stack; a server or proxy can send one well within
// the size limit of answers.
//
// The scan follows the reader's own rules for what opens and closes an element (element and
// attribute names, quoted attribute values, comments, CDATA sections, processing instructions,
// declarations and DOCTYPE), so no document the reader accepts nests deeper than the scan
// says. Text the reader refuses may be judged either way: the reader refuses it anyway.
//
// Thread contract: no state; any thread.
class XmlNestingCheck {
 public:
  // Deep enough for the change list of a tree 500 folders deep (two elements a folder, and a
  // few for the answer and a file), far beyond any real tree; shallow enough that the reader's
  // recursion fits a thread's usual stack even in an unoptimised, sanitised build.
  static constexpr std::size_t kMaxDepth = 1024;

  // True when no element of `xml` lies more than `maxDepth` elements deep.
  static bool IsWithin(const std::wstring& xml, std::size_t maxDepth = kMaxDepth);
};

}  // namespace ZEV
