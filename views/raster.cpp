#include "views/raster.h"

#include <algorithm>
#include <cstring>

namespace galaxy {

Raster::Raster(int width, int height, PixelFormat format) : format_(format) {
  if (width < 1 || height < 1) return;
  width_ = width;
  height_ = height;
  const std::ptrdiff_t words =
      format == PixelFormat::Rgb32 ? width : (static_cast<std::ptrdiff_t>(width) + 3) / 4;
  bytesPerLine_ = words * 4;
  words_.assign(static_cast<std::size_t>(words) * static_cast<std::size_t>(height),
                format == PixelFormat::Rgb32 ? 0xFF000000u : 0u);
}

std::uint32_t Raster::Pixel(int x, int y) const {
  if (format_ == PixelFormat::Rgb32) {
    std::uint32_t word;
    std::memcpy(&word, Row(y) + 4 * static_cast<std::ptrdiff_t>(x), sizeof word);
    return word;
  }
  return 0xFF000000u | 0x010101u * Row(y)[x];
}

void Raster::Fill(std::uint8_t level) {
  if (format_ == PixelFormat::Rgb32)
    std::fill(words_.begin(), words_.end(), 0xFF000000u | 0x010101u * level);
  else
    for (int y = 0; y < height_; ++y) std::memset(Row(y), level, static_cast<std::size_t>(width_));
}

bool operator==(const Raster& a, const Raster& b) {
  if (a.width_ != b.width_ || a.height_ != b.height_ || a.format_ != b.format_) return false;
  const std::size_t used =
      static_cast<std::size_t>(a.width_) * (a.format_ == PixelFormat::Rgb32 ? 4 : 1);
  for (int y = 0; y < a.height_; ++y)
    if (std::memcmp(a.Row(y), b.Row(y), used) != 0) return false;
  return true;
}

}  // namespace galaxy
