#include "files/snapshot.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/numtext.h"
#include "files/text_file.h"

namespace galaxy {
namespace {

const char* const ColumnNames[SavedColumns] = {"x", "y", "z", "vx", "vy", "vz"};

std::string_view Trim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Shown(std::string_view field) {
  std::string out;
  for (char c : field.substr(0, 40)) out += (c >= ' ' && c < 127) ? c : '?';
  if (field.size() > 40) out += "...";
  return out;
}

}  // namespace

std::string SnapshotText(const StarTable& stars) {
  std::string out;
  const int last = LastRow(stars.lastStar);
  for (int i = 0; i <= last; ++i) {
    for (int c = col::X; c <= col::VZ; ++c) {
      if (stars.texts.Holds(i))
        out += stars.texts.Text(i, c);
      else
        out += NumTextExact(stars.at(i, c));
      out += '/';
    }
  }
  out += "\r\n";
  return out;
}

std::optional<double> FieldNum(std::string_view text) {
  const std::string_view t = Trim(text);
  if (t == "Infinity") return std::numeric_limits<double>::infinity();
  if (t == "-Infinity") return -std::numeric_limits<double>::infinity();
  if (t == "NaN") return std::numeric_limits<double>::quiet_NaN();
  return TextNum(t);
}

SnapshotRead ParseSnapshot(std::string_view text) {
  SnapshotRead out;
  if (text.empty()) {
    out.problem = "it is empty";
    return out;
  }
  Snapshot snap;
  size_t start = 0;
  int field = 0;  // index of the next field over the whole file
  for (;;) {
    const void* hit = std::memchr(text.data() + start, '/', text.size() - start);
    if (!hit) break;
    const size_t end = static_cast<size_t>(static_cast<const char*>(hit) - text.data());
    const int row = field / SavedColumns;
    if (row >= StarCapacity) {
      out.problem = "it holds more than " + std::to_string(StarCapacity) + " stars";
      return out;
    }
    snap.texts.emplace_back(text.substr(start, end - start));
    ++field;
    start = end + 1;
  }
  snap.stars = field / SavedColumns;
  snap.texts.resize(static_cast<size_t>(snap.stars) * SavedColumns);  // an incomplete star is dropped
  snap.values.resize(snap.texts.size());
  for (size_t k = 0; k < snap.texts.size(); ++k) {
    const std::string& t = snap.texts[k];
    if (Trim(t).empty()) {
      snap.values[k] = 0;  // an unset value, as a snapshot saved before the first galaxy holds
      continue;
    }
    const std::optional<double> v = FieldNum(t);
    if (!v) {
      out.problem = "star " + std::to_string(k / SavedColumns + 1) + ", field " +
                    ColumnNames[k % SavedColumns] + " holds \"" + Shown(Trim(t)) +
                    "\", which is not a number";
      return out;
    }
    snap.values[k] = *v;
  }
  out.snapshot = std::move(snap);
  return out;
}

}  // namespace galaxy
