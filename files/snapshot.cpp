#include "files/snapshot.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "core/numtext.h"
#include "files/hdf5_snapshot.h"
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

bool IsHdf5Name(std::string_view name) {
  return name.ends_with(".hdf5") || name.ends_with(".h5");
}

Result<std::string> SnapshotBytes(const std::string& name, const StarTable& stars,
                                  const SnapshotFacts& facts) {
  if (IsHdf5Name(name)) return Hdf5SnapshotImage(stars, facts);
  return SnapshotText(stars);
}

NumRead ReadField(std::string_view text) {
  const std::string_view t = Trim(text);
  if (t == "Infinity") return {std::numeric_limits<double>::infinity(), NumFault::None};
  if (t == "-Infinity") return {-std::numeric_limits<double>::infinity(), NumFault::None};
  if (t == "NaN") return {std::numeric_limits<double>::quiet_NaN(), NumFault::None};
  return ReadNum(t);
}

std::optional<double> FieldNum(std::string_view text) {
  const NumRead r = ReadField(text);
  if (!r.ok()) return std::nullopt;
  return r.value;
}

bool SnapshotParser::Feed(std::string_view piece) {
  if (!problem_.empty()) return false;
  any_ = any_ || !piece.empty();
  while (!piece.empty()) {
    const void* hit = std::memchr(piece.data(), '/', piece.size());
    if (!hit) {
      field_.append(piece);
      break;
    }
    const size_t end = static_cast<size_t>(static_cast<const char*>(hit) - piece.data());
    field_.append(piece.substr(0, end));
    piece.remove_prefix(end + 1);
    if (!StoreField()) return false;
  }
  return true;
}

bool SnapshotParser::StoreField() {
  const size_t index = snap_.texts.size();  // of this field, over the whole file
  snap_.texts.emplace_back(field_);
  field_.clear();
  if (snap_.texts.size() % SavedColumns != 0) return true;
  // Only a complete star beyond the table is too many: an incomplete last one is dropped.
  if (snap_.stars == StarCapacity) {
    problem_ = "it holds more than " + std::to_string(StarCapacity) + " stars";
    return false;
  }
  // The star is complete: only now are its fields numbers, since an incomplete last star is
  // dropped whatever it holds.
  for (size_t k = index + 1 - SavedColumns; k <= index; ++k) {
    const std::string& t = snap_.texts[k];
    if (Trim(t).empty()) {
      // An unset value, as a snapshot saved before the first galaxy holds.
      snap_.values.push_back(0);
      continue;
    }
    const NumRead v = ReadField(t);
    if (!v.ok()) {
      problem_ = "star " + std::to_string(k / SavedColumns + 1) + ", field " +
                 ColumnNames[k % SavedColumns] + " holds \"" + Shown(Trim(t)) + "\", " +
                 (v.fault == NumFault::TooLarge ? "a number too large to compute with"
                                                : "which is not a number");
      return false;
    }
    snap_.values.push_back(v.value);
  }
  ++snap_.stars;
  return true;
}

Result<Snapshot> SnapshotParser::Finish() {
  if (!problem_.empty()) return BadInput(problem_);
  if (!any_) return BadInput("it is empty");
  // An incomplete last star is dropped.
  snap_.texts.resize(static_cast<size_t>(snap_.stars) * SavedColumns);
  // Saved again, the texts come back with a "/" after each and CR LF at the end. Should that be
  // more than a snapshot may hold (a file of the largest size without its line end, say), the
  // fields are kept as their numbers' exact texts instead, so that whatever is saved opens again.
  std::uint64_t saved = 2;
  for (const std::string& t : snap_.texts) saved += t.size() + 1;
  if (saved > SnapshotSizeLimit)
    for (size_t k = 0; k < snap_.texts.size(); ++k) snap_.texts[k] = NumTextExact(snap_.values[k]);
  return std::move(snap_);
}

void PutStars(const Snapshot& snapshot, StarTable& table) {
  for (int i = 0; i < snapshot.stars; ++i)
    for (int c = col::X; c <= col::VZ; ++c)
      table.at(i, c) =
          snapshot.values[static_cast<size_t>(i) * SavedColumns + static_cast<size_t>(c)];
  table.lastStar = snapshot.stars - 1;
}

Result<Snapshot> ParseSnapshot(std::string_view text) {
  SnapshotParser parser;
  (void)parser.Feed(text);  // a refusal is Finish's to tell
  return parser.Finish();
}

Result<Snapshot> LoadSnapshot(const std::string& name, PipePolicy pipes) {
  SnapshotParser parser;
  std::string bytes;  // of an HDF5 file, which the library reads only whole
  const bool hdf5 = IsHdf5Name(name);
  const auto feed = [&](std::string_view piece) {
    if (!hdf5) return parser.Feed(piece);
    bytes.append(piece);
    return true;
  };
  const Result<> read = ReadPieces(name, pipes, SnapshotSizeLimit, feed);
  if (read.ok()) return hdf5 ? ReadHdf5Snapshot(bytes) : parser.Finish();
  switch (read.First().trouble) {
    case Trouble::FileChanged:
      return BadInput("it was changed while it was read (by another program); open it again once "
                      "it is complete");
    case Trouble::FileTooLarge:
      return BadInput("it is larger than " + std::to_string(SnapshotSizeLimit >> 20) + " MiB");
    default:
      return read.First();
  }
}

}  // namespace galaxy
