#include "run/json_text.h"

namespace galaxy {

std::string JsonString(std::string_view s) {
  static const char* const hex = "0123456789abcdef";
  auto escaped = [](std::string& out, unsigned u) {
    out += u < 0x80 ? "\\u00" : "\\udc";
    out += hex[(u >> 4) & 15];
    out += hex[u & 15];
  };
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    const auto u = static_cast<unsigned char>(s[i]);
    if (u == '"' || u == '\\') {
      out += '\\';
      out += static_cast<char>(u);
      ++i;
      continue;
    }
    if (u < 0x20 || u == 0x7f) {
      escaped(out, u);
      ++i;
      continue;
    }
    if (u < 0x80) {
      out += static_cast<char>(u);
      ++i;
      continue;
    }
    // A well-formed UTF-8 letter goes as it is; any other byte of a file name (names are bytes,
    // not text) as the lone surrogate U+DC80 to U+DCFF, which no letter is: Python's
    // surrogateescape, and any reader that does the same, gets the byte back, and "caf\xe9" is
    // not taken for "café".
    const size_t length = u >= 0xc2 && u <= 0xdf ? 2 : u >= 0xe0 && u <= 0xef ? 3 : u >= 0xf0 && u <= 0xf4 ? 4 : 0;
    bool whole = length > 0 && i + length <= s.size();
    for (size_t k = 1; whole && k < length; ++k)
      whole = (static_cast<unsigned char>(s[i + k]) & 0xc0) == 0x80;
    if (whole && length >= 3) {
      // No overlong forms, UTF-16 halves or numbers beyond U+10FFFF.
      const auto v = static_cast<unsigned char>(s[i + 1]);
      whole = !(u == 0xe0 && v < 0xa0) && !(u == 0xed && v >= 0xa0) && !(u == 0xf0 && v < 0x90) &&
              !(u == 0xf4 && v >= 0x90);
    }
    if (whole) {
      out.append(s.substr(i, length));
      i += length;
    } else {
      escaped(out, u);
      ++i;
    }
  }
  return out + "\"";
}

}  // namespace galaxy
