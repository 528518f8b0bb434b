#include "views/render.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>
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

// A row as a PNG holds it: gray bytes as they are, the 32-bit words unpacked into red, green
// and blue bytes (the word's byte order is the machine's).
const std::uint8_t* PngRow(const Raster& picture, int y, std::vector<std::uint8_t>& rgb) {
  if (picture.Format() == PixelFormat::Gray8) return picture.Row(y);
  std::uint8_t* out = rgb.data();
  for (int x = 0; x < picture.Width(); ++x) {
    const std::uint32_t p = picture.Pixel(x, y);
    *out++ = static_cast<std::uint8_t>(p >> 16);
    *out++ = static_cast<std::uint8_t>(p >> 8);
    *out++ = static_cast<std::uint8_t>(p);
  }
  return rgb.data();
}

// The PNG file's bytes, or why there are none. libspng reports its errors as return values and
// writes only the chunks it is given: no colour-space chunk, so a reader sees plain pixels, as
// in the Galaxy picture itself. Rows go in one at a time, so no second copy of a large picture
// is made.
std::optional<std::string> EncodePng(const Raster& picture, std::string& bytes) {
  if (picture.IsNull()) return "it could not be encoded as PNG";
  const bool gray = picture.Format() == PixelFormat::Gray8;
  const std::size_t rowBytes = static_cast<std::size_t>(picture.Width()) * (gray ? 1 : 3);
  std::vector<std::uint8_t> rgb(gray ? 0 : rowBytes);
  const std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> png(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!png) return "it could not be encoded as PNG (out of memory)";
  spng_ihdr header{};
  header.width = static_cast<std::uint32_t>(picture.Width());
  header.height = static_cast<std::uint32_t>(picture.Height());
  header.bit_depth = 8;
  header.color_type = gray ? SPNG_COLOR_TYPE_GRAYSCALE : SPNG_COLOR_TYPE_TRUECOLOR;
  int err = spng_set_option(png.get(), SPNG_ENCODE_TO_BUFFER, 1);
  // Rows of black with lone white points: no prediction filter makes them smaller, and choosing
  // one for every row took the encoder four times as long.
  if (!err) err = spng_set_option(png.get(), SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_NONE);
  if (!err) err = spng_set_ihdr(png.get(), &header);
  if (!err)
    err = spng_encode_image(png.get(), nullptr, 0, SPNG_FMT_PNG,
                            SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  for (int y = 0; !err && y < picture.Height(); ++y)
    err = spng_encode_row(png.get(), PngRow(picture, y, rgb), rowBytes);
  if (err == SPNG_EOI) err = 0;  // said after the last row, once the file is finished
  std::size_t size = 0;
  void* encoded = err ? nullptr : spng_get_png_buffer(png.get(), &size, &err);
  if (!encoded) return std::string("it could not be encoded as PNG (") + spng_strerror(err) + ")";
  bytes.assign(static_cast<const char*>(encoded), size);
  std::free(encoded);  // the encoder's buffer is the caller's, from malloc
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

Result<> WritePng(const std::string& name, const Raster& picture, PipePolicy pipes) {
  std::string bytes;
  if (auto err = EncodePng(picture, bytes))
    return NotWritten("Cannot write the picture \"" + name + "\": " + *err + ".");
  if (const Result<> written = ReplaceFile(name, bytes, pipes); !written.ok()) {
    Problem p = NotWritten("Cannot write the picture \"" + name + "\": " + written.First().message + ".");
    p.error = written.First().error;
    return p;
  }
  return {};
}

}  // namespace galaxy
