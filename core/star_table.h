#pragma once
// The star table: the whole state of the simulated galaxy.
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace galaxy {

/// Rows the table holds; a galaxy never has more stars than this.
inline constexpr int StarCapacity = 10000;

/// Column indices, in the order files write them (only X..VZ are saved, logged, loaded or moved).
namespace col {
inline constexpr int X = 0, Y = 1, Z = 2, VX = 3, VY = 4, VZ = 5, FX = 6, FY = 7, FZ = 8;
}  // namespace col
inline constexpr int ColumnCount = 9;
inline constexpr int SavedColumns = 6;

/// Texts that snapshot fields were read as. A loaded cell is written back exactly as it was read
/// until the first frame assigns it again; arithmetic always uses the number in the cell itself.
class FieldTexts {
 public:
  /// No cell holds a text.
  void Clear() { rows_ = 0; }
  /// Rows 0..rows-1 hold the texts in `texts` (six per row, X..VZ).
  void Hold(int rows, std::vector<std::string> texts) {
    rows_ = rows;
    texts_ = std::move(texts);
  }
  bool Holds(int row) const { return row < rows_; }
  std::string_view Text(int row, int column) const {
    return texts_[static_cast<size_t>(row) * SavedColumns + static_cast<size_t>(column)];
  }

 private:
  int rows_ = 0;
  std::vector<std::string> texts_;
};

/// Layout, column-major so that one column of all stars is contiguous:
///   cols[c][row], c = X, Y, Z (position, world units), VX, VY, VZ (velocity, world units per frame),
///   FX, FY, FZ (force gathered in the current frame; scratch, set to 0 at the start of every step).
///   9 columns x 10000 rows x 8 bytes = 720000 bytes, allocated once with the table and never resized.
/// Writers: RanStars (all nine columns of the new rows), StepStars (FX..FZ, then VX..VZ and X..Z),
/// NullEscaped (moves X..VZ down and lowers lastStar), Open State (X..VZ and lastStar).
/// Live rows are 0..LastRow(lastStar), in a significant order (generation, pair and file order).
/// Rows above keep whatever they last held and are never shown or saved.
struct StarTable {
  // On a cache line: the gravity step's threads write the forces of neighbouring 16-star blocks
  // at the same time, and blocks that shared lines would bounce them between the cores.
  alignas(64) std::array<std::array<double, StarCapacity>, ColumnCount> cols{};

  /// Index of the last live star; the star count is lastStar + 1. A double, because a fractional
  /// Stars entry gives a fractional lastStar (the counter shows it; loops stop at its floor).
  /// Unset before the first galaxy, where it acts as 0: one star, row 0, at the origin.
  double lastStar = 0;

  /// Before the first galaxy the cells of row 0 are unset, which is written as the empty text.
  FieldTexts texts = [] {
    FieldTexts t;
    t.Hold(1, std::vector<std::string>(SavedColumns));
    return t;
  }();

  double& at(int row, int column) { return cols[column][row]; }
  double at(int row, int column) const { return cols[column][row]; }
};

/// The last row index that a loop over the live stars visits: the largest whole index not above
/// lastStar, or -1 when there are none. Callers keep lastStar within the capacity.
inline int LastRow(double lastStar) {
  if (!(lastStar >= 0)) return -1;  // also NaN
  if (lastStar >= StarCapacity - 1) return StarCapacity - 1;
  return static_cast<int>(std::floor(lastStar));
}

}  // namespace galaxy
