#pragma once

#include <string>
#include <vector>

namespace ZEV {

// Text rules of freedesktop desktop entry files (autostart entries). Stateless.
class DesktopEntryText {
 public:
  // Whether the text holds a control character (line break, tab, DEL, ...). Such text cannot
  // stand in a one-line entry without changing what the entry says.
  static bool HasControlCharacter(const std::string& text);

  // Readies a path and name for a desktop list: a leading "~" becomes the home folder. False
  // when the path is not absolute or either text holds a control character.
  static bool AcceptEntry(std::string& path, const std::string& name);

  // Replaces the file atomically with the lines, each ended by a line feed (mode 0644). False,
  // logged, when it could not; the old file then stays.
  static bool WriteLines(const std::string& file, const std::vector<std::string>& lines);

  // A string value as written after "Key=": backslashes doubled.
  static std::string EscapeValue(const std::string& text);
  // The reverse, with the escapes \s \n \t \r \\ of string values.
  static std::string UnescapeValue(const std::string& value);

  // The Exec= value that runs program without arguments: the program in double quotes with
  // the quoting escapes, "%" doubled (no field code), then escaped as a string value.
  static std::string ExecOf(const std::string& program);
  // The program (first argument) of an Exec= value as it stands in the file; empty when the
  // value has none or its quoting is broken.
  static std::string ProgramOf(const std::string& execValue);
};

}  // namespace ZEV
