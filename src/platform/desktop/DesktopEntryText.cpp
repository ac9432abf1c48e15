/*
 * Turns program paths into Exec= values and back, and checks and writes the lines of per-user list
 * files. Quoting has two layers: ExecOf quotes the program for the command line and passes the
 * result through EscapeValue, while ProgramOf peels the layers off in the opposite order, starting
 * with UnescapeValue. AcceptEntry and WriteLines know nothing of Exec=, so the bookmarks list uses
 * them too.
 */
#include "platform/desktop/DesktopEntryText.h"

#include <cstring>

#include "foundation/Log.h"
#include "foundation/TextUtils.h"
#include "platform/configuration/XdgFolders.h"
#include "platform/settings/PosixFiles.h"

namespace ZEV {

bool DesktopEntryText::HasControlCharacter(const std::string& text) {
  for (const char c : text) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass the "< 0x20"
    // test, so accented names would be refused without the cast.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      return true;
    }
  }
  return false;
}

bool DesktopEntryText::AcceptEntry(std::string& path, const std::string& name) {
  // "~/x" becomes the home folder plus "/x". "~bob/x" is not expanded and fails the absolute path
  // test below.
  if (path == "~" || path.rfind("~/", 0) == 0) {
    path = XdgFolders::HomeBytes() + path.substr(1);
  }
  return !path.empty() && path[0] == '/' && !HasControlCharacter(path) &&
         !HasControlCharacter(name);
}

bool DesktopEntryText::WriteLines(const std::string& file, const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += '\n';
  }
  std::string problem;
  if (!ReplaceFileAtomically(file, bytes, 0644, problem)) {
    ZEVLOG_WRITE(ZEVLOG::kError, ZEVLOG::kUtils,
                 L"Cannot write " << UTF8ToWide(file) << L": " << UTF8ToWide(problem));
    return false;
  }
  return true;
}

std::string DesktopEntryText::EscapeValue(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += '\\';
    }
    out += c;
  }
  return out;
}

std::string DesktopEntryText::UnescapeValue(const std::string& value) {
  std::string out;
  for (std::string::size_type i = 0; i < value.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    const char next = value[++i];
    switch (next) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default:
        out += '\\';
        out += next;
    }
  }
  return out;
}

// For /opt/a$b the loop gives "/opt/a\$b" in quotes, and EscapeValue then doubles the backslash:
// "/opt/a\\$b".
std::string DesktopEntryText::ExecOf(const std::string& program) {
  std::string quoted = "\"";
  for (const char c : program) {
    if (std::strchr("\"`$\\", c) != nullptr) {
      quoted += '\\';
    } else if (c == '%') {
      quoted += '%';
    }
    quoted += c;
  }
  quoted += '"';
  return EscapeValue(quoted);
}

std::string DesktopEntryText::ProgramOf(const std::string& execValue) {
  const std::string exec = UnescapeValue(execValue);
  std::string::size_type i = exec.find_first_not_of(' ');
  if (i == std::string::npos) {
    return std::string();
  }
  std::string program;
  if (exec[i] == '"') {
    for (++i;; ++i) {
      if (i == exec.size()) {
        return std::string();  // no closing quote
      }
      if (exec[i] == '"') {
        break;
      }
      if (exec[i] == '\\' && i + 1 < exec.size() && std::strchr("\"`$\\", exec[i + 1])) {
        ++i;
      }
      program += exec[i];
    }
  } else {
    // Without a later blank, find gives npos, and npos - i is still long enough for substr to take
    // the whole rest.
    program = exec.substr(i, exec.find(' ', i) - i);
  }
  std::string out;
  for (std::string::size_type k = 0; k < program.size(); ++k) {
    out += program[k];
    // "%%" shrinks to "%"; a single "%", as in "%U", stays.
    if (program[k] == '%' && k + 1 < program.size() && program[k + 1] == '%') {
      ++k;
    }
  }
  return out;
}

}  // namespace ZEV
