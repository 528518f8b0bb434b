#include "record/checkpoints.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "core/numtext.h"
#include "record/file_names.h"

namespace galaxy {
namespace {

constexpr std::string_view Heading = "galaxy run state 1";

std::string Int(std::int64_t v) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

template <typename Int>
bool ReadInt(std::string_view text, Int& v) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool ReadDouble(std::string_view text, double& v) {
  const NumRead r = ReadNum(text);
  if (!r.ok() || text.empty()) return false;
  v = r.value;
  return true;
}

// File names may hold any byte but the line end; those and "%" are written as %XX.
std::string Escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
    if (c == '%' || c == '\r' || c == '\n') {
      const char* hex = "0123456789ABCDEF";
      out += '%';
      out += hex[static_cast<unsigned char>(c) >> 4];
      out += hex[static_cast<unsigned char>(c) & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::string> Unescaped(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    unsigned v = 0;
    if (i + 2 >= s.size()) return std::nullopt;
    const auto r = std::from_chars(s.data() + i + 1, s.data() + i + 3, v, 16);
    if (r.ec != std::errc() || r.ptr != s.data() + i + 3) return std::nullopt;
    out += static_cast<char>(v);
    i += 2;
  }
  return out;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t start = 0;
  while (start <= line.size()) {
    const size_t space = line.find(' ', start);
    const size_t end = space == std::string_view::npos ? line.size() : space;
    if (end > start) words.push_back(line.substr(start, end - start));
    if (space == std::string_view::npos) break;
    start = space + 1;
  }
  return words;
}

}  // namespace

void SeriesState::Add(const SeriesPoint& point) {
  // A point written again (the same frame after a fall-back) replaces the old one, and the ones
  // after it belong to a course the run no longer takes.
  points.erase(std::remove_if(points.begin(), points.end(),
                              [&](const SeriesPoint& p) { return p.frame >= point.frame; }),
               points.end());
  points.push_back(point);
  if (points.size() > KeptPoints) points.erase(points.begin());
}

std::string StateFileName(const std::string& save) { return save + ".state"; }

std::string StateText(const SeriesState& state) {
  std::string t(Heading);
  t += "\r\n";
  for (const auto& [name, value] : state.options) t += "option " + name + " " + Escaped(value) + "\r\n";
  t += "stars-at-start " + NumTextExact(state.starsAtStart) + "\r\n";
  if (state.seed) t += "seed " + std::to_string(*state.seed) + "\r\n";
  for (const SeriesPoint& p : state.points) {
    t += "checkpoint " + Int(p.frame) + " hours=" + NumTextExact(p.hours) +
         " countdown=" + NumTextExact(p.countdown) + " last-star=" + NumTextExact(p.lastStar) +
         " seconds=" + NumTextExact(p.seconds) + " snapshot-bytes=" + std::to_string(p.snapshotBytes);
    if (p.logBytes) t += " log-bytes=" + std::to_string(*p.logBytes);
    if (p.statsBytes) t += " stats-bytes=" + std::to_string(*p.statsBytes);
    t += "\r\n";
  }
  if (state.completeAt) t += "complete " + Int(*state.completeAt) + "\r\n";
  return t;
}

std::optional<SeriesState> ParseState(std::string_view text, std::string& problem) {
  SeriesState state;
  bool headed = false, starsSeen = false;
  size_t at = 0;
  int number = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) {
      problem = "its last line is not complete";
      return std::nullopt;
    }
    const std::string_view line = text.substr(at, end - at);
    at = end + 2;
    ++number;
    auto bad = [&](const std::string& why) {
      problem = "line " + std::to_string(number) + " " + why;
      return std::nullopt;
    };
    if (!headed) {
      if (line != Heading) return bad("is not \"" + std::string(Heading) + "\"");
      headed = true;
      continue;
    }
    const std::vector<std::string_view> w = Words(line);
    if (w.empty()) return bad("is empty");
    if (w[0] == "option" && w.size() >= 2) {
      const size_t valueAt = line.find(w[1]) + w[1].size();
      const std::string_view raw = valueAt < line.size() ? line.substr(valueAt + 1) : "";
      const std::optional<std::string> value = Unescaped(raw);
      if (!value) return bad("holds a value that is not written as values are");
      state.options.emplace_back(std::string(w[1]), *value);
    } else if (w[0] == "stars-at-start" && w.size() == 2) {
      if (!ReadDouble(w[1], state.starsAtStart)) return bad("holds no star count");
      starsSeen = true;
    } else if (w[0] == "seed" && w.size() == 2) {
      std::uint64_t seed = 0;
      if (!ReadInt(w[1], seed)) return bad("holds no seed");
      state.seed = seed;
    } else if (w[0] == "checkpoint" && w.size() >= 2) {
      SeriesPoint p;
      if (!ReadInt(w[1], p.frame) || p.frame < 0) return bad("holds no frame");
      bool hours = false, countdown = false, lastStar = false, seconds = false, snapshot = false;
      for (size_t i = 2; i < w.size(); ++i) {
        const size_t eq = w[i].find('=');
        if (eq == std::string_view::npos) return bad("holds a field without \"=\"");
        const std::string_view key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
        std::uint64_t bytes = 0;
        bool ok = true;
        if (key == "hours") ok = hours = ReadDouble(value, p.hours);
        else if (key == "countdown") ok = countdown = ReadDouble(value, p.countdown);
        else if (key == "last-star") ok = lastStar = ReadDouble(value, p.lastStar);
        else if (key == "seconds") ok = seconds = ReadDouble(value, p.seconds);
        else if (key == "snapshot-bytes") ok = snapshot = ReadInt(value, p.snapshotBytes);
        else if (key == "log-bytes") ok = ReadInt(value, bytes), p.logBytes = bytes;
        else if (key == "stats-bytes") ok = ReadInt(value, bytes), p.statsBytes = bytes;
        if (!ok) return bad("holds a bad " + std::string(key));
      }
      if (!hours || !countdown || !lastStar || !seconds || !snapshot) return bad("lacks one of its fields");
      if (!state.points.empty() && state.points.back().frame >= p.frame)
        return bad("is not later than the checkpoint before it");
      state.points.push_back(p);
    } else if (w[0] == "complete" && w.size() == 2) {
      std::int64_t frame = 0;
      if (!ReadInt(w[1], frame)) return bad("holds no frame");
      state.completeAt = frame;
    } else {
      return bad("is not one the state file holds");
    }
  }
  if (!headed || !starsSeen) {
    problem = "it is not complete";
    return std::nullopt;
  }
  return state;
}

std::vector<std::int64_t> NumberedFrames(const std::string& name) {
  namespace fs = std::filesystem;
  const std::string zero = fs::path(NumberedName(name, 0)).filename().string();
  const size_t mark = zero.rfind("-00000000");
  const std::string prefix = zero.substr(0, mark + 1), suffix = zero.substr(mark + 9);
  const fs::path folder = fs::path(name).parent_path();
  std::vector<std::int64_t> frames;
  std::error_code ec;
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string f = it->path().filename().string();
    if (f.size() < prefix.size() + 8 + suffix.size() || f.compare(0, prefix.size(), prefix) != 0 ||
        f.compare(f.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const std::string_view digits(f.data() + prefix.size(), f.size() - prefix.size() - suffix.size());
    std::int64_t frame = 0;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        !ReadInt(digits, frame))
      continue;
    if (fs::path(NumberedName(name, frame)).filename().string() == f) frames.push_back(frame);
  }
  std::sort(frames.begin(), frames.end());
  return frames;
}

}  // namespace galaxy
