#pragma once
// A picture in memory, the renderer's canvas. It needs no toolkit, so a build without windows
// draws and records the same pictures as the window build.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace galaxy {

enum class PixelFormat {
  Gray8,  ///< one byte per pixel, 0 black to 255 white: a video's frames
  Rgb32,  ///< one 32-bit word per pixel, 0xFFRRGGBB in the machine's byte order: the Galaxy picture's
};

/// Rows top to bottom, `BytesPerLine()` apart. The layout is that of QImage's Format_Grayscale8
/// and Format_RGB32 (rows 4-byte aligned), so a window can take the pixels over as they are.
class Raster {
 public:
  /// The null picture: no pixels at all.
  Raster() = default;
  /// A black picture; a side below 1 gives the null picture.
  Raster(int width, int height, PixelFormat format);

  bool IsNull() const { return width_ == 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  PixelFormat Format() const { return format_; }
  std::ptrdiff_t BytesPerLine() const { return bytesPerLine_; }

  std::uint8_t* Row(int y) { return Bytes() + y * bytesPerLine_; }
  const std::uint8_t* Row(int y) const { return Bytes() + y * bytesPerLine_; }

  /// The pixel at (x, y) as 0xFFRRGGBB; a gray level v reads as (v, v, v).
  std::uint32_t Pixel(int x, int y) const;
  /// Every pixel the gray level `level`.
  void Fill(std::uint8_t level);

  /// Same size, same format and the same pixels (the padding at the end of a row aside).
  friend bool operator==(const Raster& a, const Raster& b);

 private:
  std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(words_.data()); }
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(words_.data()); }

  int width_ = 0, height_ = 0;
  PixelFormat format_ = PixelFormat::Rgb32;
  std::ptrdiff_t bytesPerLine_ = 0;
  std::vector<std::uint32_t> words_;  // words, so that every row starts 4-byte aligned
};

}  // namespace galaxy
