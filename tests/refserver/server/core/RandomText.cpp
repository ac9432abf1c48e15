/*
 * Turns bytes from OpenSSL's generator into text, either as hex digits or by picking letters from
 * an alphabet; a failing generator ends in an exception, not in predictable text.
 */
#include "core/RandomText.h"

#include <openssl/rand.h>

#include <stdexcept>
#include <vector>

namespace ZEVRef {
namespace {

std::vector<unsigned char> RandomBytes(std::size_t count) {
  std::vector<unsigned char> bytes(count);
  if (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1) {
    throw std::runtime_error("the random generator failed");
  }
  return bytes;
}

}  // namespace

std::string RandomHex(std::size_t bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned char byte : RandomBytes(bytes)) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0f];
  }
  return text;
}

std::string RandomAlphanumeric(std::size_t length) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // 62 letters: drawing bytes below 248 keeps every letter equally likely.
  std::string text;
  // A draw can fall short, because bytes from 248 up are dropped, so the loop draws again until
  // the text is full. As 248 is 4 * 62, four byte values lead to each letter.
  while (text.size() < length) {
    for (unsigned char byte : RandomBytes(length)) {
      if (byte < 248 && text.size() < length) {
        text += kAlphabet[byte % 62];
      }
    }
  }
  return text;
}

}  // namespace ZEVRef
