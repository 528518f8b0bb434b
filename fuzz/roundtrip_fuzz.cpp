// Stars of any bit patterns, written as a snapshot and read back, are the same stars bit for bit
// (a zero may lose its sign, a NaN its payload: the written form has neither); and their log line
// holds each value rounded down to tenths in the one written form.
//
// Then a frame and culling run on those stars (clean under the sanitizers whatever the values),
// and what they leave is written and read back the same way.
//
// Input: one byte (low five bits: the fraction of lastStar; high three: the gravity), then
// 48 bytes (six doubles) per star.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/gravity.h"
#include "core/numtext.h"
#include "core/star_table.h"
#include "files/definitions_log.h"
#include "files/snapshot.h"
#include "fuzz/fuzz_check.h"

using namespace galaxy;
using namespace galaxy::fuzz;

namespace {

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '/') continue;
    out.push_back(line.substr(start, i - start));
    start = i + 1;
  }
  return out;
}

constexpr double Gravities[8] = {1, -1, 0, 1e308, 1e-308, 5e-324, HUGE_VAL, NAN};

void CheckLogField(std::string_view field, double value) {
  // floor(v*10)/10; a value whose product overflows is far beyond tenths and logged as it is.
  const double rounded =
      std::isinf(value * 10) && std::isfinite(value) ? value : std::floor(value * 10) / 10;
  if (!std::isfinite(rounded)) {
    FUZZ_CHECK(field == (std::isnan(rounded) ? "NaN" : rounded < 0 ? "-Infinity" : "Infinity"), field);
    return;
  }
  const WrittenForm w = ParseWritten(field, 15);
  FUZZ_CHECK(w.ok, field);
  FUZZ_CHECK(w.fractionDigits <= 1, field);  // a logged value never has more than tenths
  const std::optional<double> back = TextNum(field);
  FUZZ_CHECK(back, field);
  double expected = 0;
  if (RoundedTo15(rounded, expected))
    FUZZ_CHECK(ReadsBackAs(*back, expected), field);
  else  // fifteen digits would round past the largest double: the nearest text below it
    FUZZ_CHECK(std::isfinite(*back) && std::fabs(*back) <= std::fabs(rounded), field);
  // Below 1e14 fifteen digits hold every tenth: the text is floor(v*10)/10 itself.
  if (std::fabs(rounded) < 1e14) FUZZ_CHECK(ReadsBackAs(*back, rounded), field);
}

void CheckSnapshot(const StarTable& t, size_t stars);
void CheckLog(const StarTable& t, size_t stars);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const double fraction = (data[0] & 31) / 32.0;
  const double gravity = Gravities[data[0] >> 5];
  const size_t stars = std::min<size_t>((size - 1) / 48, StarCapacity);
  static const auto table = std::make_unique<StarTable>();
  StarTable& t = *table;
  for (size_t i = 0; i < stars; ++i)
    for (int c = col::X; c <= col::VZ; ++c)
      t.at(static_cast<int>(i), c) = DoubleAt(data + 1 + i * 48 + static_cast<size_t>(c) * 8);
  t.lastStar = static_cast<double>(stars) - 1 + fraction;
  t.texts.Clear();
  FUZZ_CHECK(LastRow(t.lastStar) == static_cast<int>(stars) - 1, "lastStar");
  CheckSnapshot(t, stars);
  CheckLog(t, stars);

  StepStars(t, gravity);
  NullEscaped(t);
  const int last = LastRow(t.lastStar);
  FUZZ_CHECK(last >= -1 && last < static_cast<int>(stars), "culling");
  CheckSnapshot(t, static_cast<size_t>(last + 1));
  CheckLog(t, static_cast<size_t>(last + 1));
  return 0;
}

namespace {

void CheckSnapshot(const StarTable& t, size_t stars) {
  const std::string text = SnapshotText(t);
  FUZZ_CHECK(text.size() >= 2 && text.substr(text.size() - 2) == "\r\n", text);
  const std::vector<std::string_view> fields = Fields(text);
  FUZZ_CHECK(fields.size() == stars * SavedColumns, text);
  for (size_t k = 0; k < fields.size(); ++k) {
    const double v = t.at(static_cast<int>(k / SavedColumns), static_cast<int>(k % SavedColumns));
    if (!std::isfinite(v)) {
      FUZZ_CHECK(fields[k] == NumText(v) && IsNonFiniteName(fields[k]), fields[k]);
      continue;
    }
    const WrittenForm w = ParseWritten(fields[k], 17);
    FUZZ_CHECK(w.ok, fields[k]);
  }

  const Result<Snapshot> read = ParseSnapshot(text);
  FUZZ_CHECK(read.has_value(), read.ok() ? std::string() : read.First().message);
  FUZZ_CHECK(read->stars == static_cast<int>(stars), text);
  for (size_t k = 0; k < stars * SavedColumns; ++k) {
    const double v = t.at(static_cast<int>(k / SavedColumns), static_cast<int>(k % SavedColumns));
    FUZZ_CHECK(ReadsBackAs(read->values[k], v), fields[k]);
  }
}

void CheckLog(const StarTable& t, size_t stars) {
  const std::string line = LogLine(t);
  FUZZ_CHECK(line.size() >= 3 && line.substr(line.size() - 3) == "=\r\n", line);
  FUZZ_CHECK(line.find('=') == line.size() - 3, line);
  const std::vector<std::string_view> logged = Fields(line);
  FUZZ_CHECK(logged.size() == stars * SavedColumns, line);
  for (size_t k = 0; k < logged.size(); ++k)
    CheckLogField(logged[k], t.at(static_cast<int>(k / SavedColumns), static_cast<int>(k % SavedColumns)));
}

}  // namespace
