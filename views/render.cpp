#include "views/render.h"

#include <png.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/text_file.h"
#include "views/pixel_rule.h"

namespace galaxy {
namespace {

// Clears the picture, then lights single pixels white by the Galaxy picture's rule.
class WhitePoints {
 public:
  explicit WhitePoints(Raster& picture) : picture_(picture) {
    picture.Fill(0);
    gray_ = picture.Format() == PixelFormat::Gray8;
    width_ = static_cast<float>(picture.Width());
    height_ = static_cast<float>(picture.Height());
  }
  void operator()(float x, float y) const {
    if (!LightsPixel(x, y, width_, height_)) return;
    std::uint8_t* line = picture_.Row(static_cast<int>(y));
    if (gray_)
      line[static_cast<int>(x)] = 255;
    else
      std::memset(line + 4 * static_cast<std::ptrdiff_t>(static_cast<int>(x)), 0xFF, 4);
  }
  float Width() const { return width_; }
  float Height() const { return height_; }

 private:
  Raster& picture_;
  bool gray_ = false;
  float width_ = 0, height_ = 0;
};

// The picture's rows as libpng's simplified interface takes them: gray bytes as they are, the
// 32-bit words unpacked into red, green and blue bytes (the word's byte order is the machine's).
struct PngRows {
  const void* pixels;
  png_int_32 stride;  // in samples, not bytes
  std::vector<std::uint8_t> packed;
};

PngRows RowsOf(const Raster& picture) {
  if (picture.Format() == PixelFormat::Gray8)
    return {picture.Row(0), static_cast<png_int_32>(picture.BytesPerLine()), {}};
  const int w = picture.Width();
  PngRows rows{nullptr, static_cast<png_int_32>(3 * w),
               std::vector<std::uint8_t>(std::size_t{3} * w * static_cast<std::size_t>(picture.Height()))};
  std::uint8_t* out = rows.packed.data();
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = picture.Pixel(x, y);
      *out++ = static_cast<std::uint8_t>(p >> 16);
      *out++ = static_cast<std::uint8_t>(p >> 8);
      *out++ = static_cast<std::uint8_t>(p);
    }
  rows.pixels = rows.packed.data();
  return rows;
}

// The PNG file's bytes, or why there are none. libpng's simplified interface keeps its own
// error handling (no longjmp through this code); it writes to a stream in memory, so a large
// picture is encoded once, without guessing the buffer it needs.
std::optional<std::string> EncodePng(const Raster& picture, std::string& bytes) {
  if (picture.IsNull()) return "it could not be encoded as PNG";
  const PngRows rows = RowsOf(picture);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.Width());
  image.height = static_cast<png_uint_32>(picture.Height());
  image.format = picture.Format() == PixelFormat::Gray8 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;

  char* buffer = nullptr;
  size_t size = 0;
  FILE* stream = open_memstream(&buffer, &size);
  if (!stream) return std::string("it could not be encoded as PNG: ") + std::strerror(errno);
  const bool written = png_image_write_to_stdio(&image, stream, 0, rows.pixels, rows.stride, nullptr) != 0;
  const bool closed = std::fclose(stream) == 0;
  if (written && closed) bytes.assign(buffer, size);
  std::free(buffer);
  if (!written) return std::string("it could not be encoded as PNG (") + image.message + ")";
  if (!closed) return "it could not be encoded as PNG: out of memory";
  return std::nullopt;
}

}  // namespace

void DrawPlanPicture(Raster& picture, const StarTable& stars, const RunState& run) {
  const WhitePoints plot(picture);
  ProjectPlan(stars, run, plot.Width(), plot.Height(), plot);
}

void DrawPerspectivePicture(Raster& picture, const StarTable& stars, const Camera& camera) {
  const WhitePoints plot(picture);
  ProjectPerspective(stars, camera, plot.Height(), plot);
}

Raster RenderPicture(PictureView view, const StarTable& stars, const RunState& run, int side,
                     PixelFormat format) {
  Raster picture(side, side, format);
  if (view == PictureView::Plan)
    DrawPlanPicture(picture, stars, run);
  else
    DrawPerspectivePicture(picture, stars, LoadCamera());
  return picture;
}

std::optional<std::string> WritePng(const std::string& name, const Raster& picture,
                                    PipePolicy pipes) {
  std::string bytes;
  if (auto err = EncodePng(picture, bytes)) return "Cannot write the picture \"" + name + "\": " + *err + ".";
  if (auto err = ReplaceFile(name, bytes, pipes))
    return "Cannot write the picture \"" + name + "\": " + *err + ".";
  return std::nullopt;
}

}  // namespace galaxy
