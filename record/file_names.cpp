#include "record/file_names.h"

#include <charconv>

namespace galaxy {

std::string NumberedName(const std::string& name, std::int64_t frame) {
  char buf[24];
  const std::string digits(buf, std::to_chars(buf, buf + sizeof buf, frame).ptr);
  std::string number = "-";
  number.append(digits.size() < 8 ? 8 - digits.size() : 0, '0');
  number += digits;

  const size_t slash = name.rfind('/');
  const size_t base = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot <= base) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}

}  // namespace galaxy
