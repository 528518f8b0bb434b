#pragma once
// Text for the JSON summary: every string, a file name (bytes, not text) as much as a message.
#include <string>
#include <string_view>

namespace galaxy {

/// `s` as a JSON string, quotes included. Valid UTF-8 stays as it is; the control characters and
/// DEL are written \u00XX; a byte that is not part of a well-formed UTF-8 letter is written as
/// the lone surrogate \udcXX (U+DC80 to U+DCFF, the byte's number plus DC00), as Python's
/// surrogateescape reads it back, so the summary always parses and every byte of a file name
/// can be told back and told apart from a letter.
std::string JsonString(std::string_view s);

}  // namespace galaxy
