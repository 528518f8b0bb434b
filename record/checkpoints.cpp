#include "record/checkpoints.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "core/numtext.h"
#include "core/star_table.h"
#include "files/fd.h"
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

std::string Hex(std::uint64_t v) {
  char buf[17];
  const auto r = std::to_chars(buf, buf + sizeof buf - 1, v, 16);
  const std::string digits(buf, r.ptr);
  return std::string(16 - digits.size(), '0') + digits;
}

bool ReadHex(std::string_view text, std::uint64_t& v) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  return text.size() == 16 && r.ec == std::errc() && r.ptr == text.data() + text.size();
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

std::string SeriesLockName(const std::string& save) { return save + ".lock"; }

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
    if (p.snapshotSum) t += " snapshot-sum=" + Hex(*p.snapshotSum);
    if (p.logSum) t += " log-sum=" + Hex(*p.logSum);
    if (p.statsSum) t += " stats-sum=" + Hex(*p.statsSum);
    t += "\r\n";
  }
  if (state.completeAt) t += "complete " + Int(*state.completeAt) + "\r\n";
  return t;
}

Result<SeriesState> ParseState(std::string_view text) {
  SeriesState state;
  bool headed = false, starsSeen = false;
  std::vector<int> checkpointLines;  // the line of each point, to name it
  size_t at = 0;
  int number = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    if (end == std::string_view::npos) return BadInput("its last line is not complete");
    const std::string_view line = text.substr(at, end - at);
    at = end + 2;
    ++number;
    auto bad = [&](const std::string& why) { return BadInput("line " + std::to_string(number) + " " + why); };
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
      // A galaxy opened from a snapshot counts its stars with the fraction of its last one.
      if (!ReadDouble(w[1], state.starsAtStart) || !(state.starsAtStart >= 0) ||
          state.starsAtStart > StarCapacity)
        return bad("holds no star count");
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
        else if (key == "snapshot-sum") ok = ReadHex(value, bytes), p.snapshotSum = bytes;
        else if (key == "log-sum") ok = ReadHex(value, bytes), p.logSum = bytes;
        else if (key == "stats-sum") ok = ReadHex(value, bytes), p.statsSum = bytes;
        if (!ok) return bad("holds a bad " + std::string(key));
      }
      if (!hours || !countdown || !lastStar || !seconds || !snapshot) return bad("lacks one of its fields");
      // What no run writes is no run's state: used, it would carry the run on wrongly. The
      // countdown is checked against the log's frequency once the options are known (below).
      if (!std::isfinite(p.hours) || p.hours < 0) return bad("holds a bad hours");
      if (!std::isfinite(p.seconds) || p.seconds < 0) return bad("holds a bad seconds");
      if (!std::isfinite(p.countdown) || p.countdown <= 0) return bad("holds a bad countdown");
      if (!std::isfinite(p.lastStar) || p.lastStar < -1 || p.lastStar >= StarCapacity)
        return bad("holds a bad last-star");
      if (p.snapshotBytes == 0) return bad("holds a bad snapshot-bytes");
      checkpointLines.push_back(number);
      if (!state.points.empty() && state.points.back().frame >= p.frame)
        return bad("is not later than the checkpoint before it");
      state.points.push_back(p);
    } else if (w[0] == "complete" && w.size() == 2) {
      std::int64_t frame = 0;
      if (!ReadInt(w[1], frame) || frame < 0 ||
          (!state.points.empty() && frame < state.points.back().frame))
        return bad("holds no frame");
      state.completeAt = frame;
    } else {
      return bad("is not one the state file holds");
    }
  }
  if (!headed || !starsSeen) return BadInput("it is not complete");
  // A countdown runs from the log's frequency down to just above 0; culling only takes stars.
  double every = 0;
  for (const auto& [name, value] : state.options)
    if (name == "--log-every" && !ReadDouble(value, every)) every = 0;
  for (size_t i = 0; i < state.points.size(); ++i) {
    const SeriesPoint& p = state.points[i];
    const std::string line = "line " + std::to_string(checkpointLines[i]);
    if (every > 0 && p.countdown > every) return BadInput(line + " holds a bad countdown");
    if (p.lastStar > state.starsAtStart - 1) return BadInput(line + " holds a bad last-star");
  }
  return state;
}

std::optional<std::uint64_t> FileSum(const std::string& name, std::uint64_t bytes, std::uint64_t from,
                                     std::uint64_t sum) {
  if (from > bytes) return std::nullopt;
  const Fd fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return std::nullopt;
  unsigned char buf[1 << 16];
  for (std::uint64_t at = from; at < bytes;) {
    const size_t want = static_cast<size_t>(std::min<std::uint64_t>(sizeof buf, bytes - at));
    const ssize_t n = ::pread(fd.get(), buf, want, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    for (ssize_t i = 0; i < n; ++i) sum = (sum ^ buf[i]) * 0x100000001b3u;
    at += static_cast<std::uint64_t>(n);
  }
  return sum;
}

void TakeSums(SeriesPoint& point, const std::string& checkpoint, const std::optional<std::string>& log,
              const std::optional<std::string>& stats, const SeriesPoint* before) {
  point.snapshotSum = FileSum(checkpoint, point.snapshotBytes);
  auto carried = [before](const std::optional<std::string>& name, const std::optional<std::uint64_t>& bytes,
                          std::optional<std::uint64_t> SeriesPoint::*bytesOf,
                          std::optional<std::uint64_t> SeriesPoint::*sumOf) -> std::optional<std::uint64_t> {
    if (!name || !bytes) return std::nullopt;
    if (before && before->*bytesOf && before->*sumOf && *(before->*bytesOf) <= *bytes)
      return FileSum(*name, *bytes, *(before->*bytesOf), *(before->*sumOf));
    return FileSum(*name, *bytes);
  };
  point.logSum = carried(log, point.logBytes, &SeriesPoint::logBytes, &SeriesPoint::logSum);
  point.statsSum = carried(stats, point.statsBytes, &SeriesPoint::statsBytes, &SeriesPoint::statsSum);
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
