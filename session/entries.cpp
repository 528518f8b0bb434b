/*
 * Turns the text typed into the New Galaxy and Open State entries into numeric definitions.
 * Entries are read in a fixed order and the first bad one ends the reading, returned as a Problem
 * that carries the entry, its text and the fault.
 */
#include "session/entries.h"

#include "core/numtext.h"
#include "core/star_table.h"

#include <cmath>

namespace galaxy {
namespace {

// The number the text denotes into `value`, or the entry refused as typed.
std::optional<BadEntry> Read(Entry entry, const std::string& text, double& value) {
  const NumRead r = ReadNum(text);
  if (!r.ok())
    return BadEntry{entry, text,
                    r.fault == NumFault::TooLarge ? EntryFault::TooLarge : EntryFault::NotANumber};
  value = r.value;
  return std::nullopt;
}

Problem Refused(BadEntry bad) { return RefusedEntry(std::move(bad)); }

}  // namespace

Problem RefusedEntry(BadEntry bad, std::string message) {
  // The BadEntry travels with the problem, so a caller can tell which entry to point at without
  // parsing the message.
  return {Trouble::BadInput, std::move(message), std::make_shared<const BadEntry>(std::move(bad))};
}

// NaN fails the comparisons and infinity the upper bound, so the cast to int that follows a passed
// check stays in range.
bool IsStarCount(double stars) {
  return stars >= 0 && stars <= StarCapacity && std::floor(stars) == stars;
}

Result<GalaxyDef> ReadGalaxyEntries(const GalaxyEntries& e) {
  GalaxyDef def;
  double stars = 0;
  if (auto bad = Read(Entry::Stars, e.stars, stars)) return Refused(*bad);
  // Tested before IsStarCount, which would refuse it too but under the less exact fault.
  if (stars > StarCapacity) return Refused({Entry::Stars, e.stars, EntryFault::TooManyStars});
  // A count is whole: -5 would show as "-5 stars" and 2.5 as half a star in the counter.
  if (!IsStarCount(stars)) return Refused({Entry::Stars, e.stars, EntryFault::NotAStarCount});
  def.stars = static_cast<int>(stars);
  if (auto bad = Read(Entry::Gravity, e.gravity, def.gravity)) return Refused(*bad);
  if (auto bad = Read(Entry::Spread, e.spread, def.spread)) return Refused(*bad);
  if (auto bad = Read(Entry::LogEvery, e.logEvery, def.logEvery)) return Refused(*bad);
  // Taken as typed, without a check here.
  def.logFile = e.logFile;
  return def;
}

Result<OpenDef> ReadOpenEntries(const OpenEntries& e) {
  OpenDef def;
  if (auto bad = Read(Entry::Gravity, e.gravity, def.gravity)) return Refused(*bad);
  if (auto bad = Read(Entry::LogEvery, e.logEvery, def.logEvery)) return Refused(*bad);
  return def;
}

}  // namespace galaxy
