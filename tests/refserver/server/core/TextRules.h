#pragma once

#include <string>

namespace ZEVRef {

// Rules for the texts the server stores (names, e-mail addresses, universal IDs, participants):
// UTF-8 without control characters, so that every stored text can be written to the data folder
// and read back.
namespace TextRules {

bool IsValidUtf8(const std::string& text);
// NUL, the other C0 controls (CR and LF among them), DEL and the C1 controls.
bool HasControlCharacter(const std::string& text);
bool IsStorable(const std::string& text);

// Throws ApiError 400 (16000) naming `what` unless the text is storable; `root` is the element of
// the error document.
void CheckStorable(const std::string& text, const std::string& what,
                   const std::string& root = "errorResponse");

}  // namespace TextRules
}  // namespace ZEVRef
