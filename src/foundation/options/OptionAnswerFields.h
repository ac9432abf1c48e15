#pragma once

#include <boost/property_tree/ptree.hpp>
#include <functional>
#include <string>

namespace ZEV {

// Readers for the elements of option answers. A missing element throws
// boost::property_tree::ptree_bad_path and a text that is not the number
// asked for throws ptree_bad_data, both ptree_error: the caller's processing
// ends there. Numbers are decimal digits (with a sign for the signed form),
// blanks around them allowed. Pure functions; any thread.

// Calls `each` with every child element of the element at `path` (required),
// in document order; attributes, comments and text are not elements.
void ForEachChildElement(const boost::property_tree::wptree& tree, const std::wstring& path,
                         const std::function<void(const boost::property_tree::wptree&)>& each);

unsigned long long ReadUnsignedElement(const boost::property_tree::wptree& parent,
                                       const std::wstring& path);
long long ReadSignedElement(const boost::property_tree::wptree& parent, const std::wstring& path);
// 0 when the element is missing.
long long ReadSignedElementOrZero(const boost::property_tree::wptree& parent,
                                  const std::wstring& path);
std::wstring ReadTextElement(const boost::property_tree::wptree& parent, const std::wstring& path);

}  // namespace ZEV
