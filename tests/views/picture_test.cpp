// The renderer without a toolkit: the raster, the white points it lights and the PNG files it
// writes, read back by libpng's decoder (another library than the encoder, libspng). It builds
// and runs in a build without windows.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/generator.h"
#include "views/render.h"

namespace galaxy::testing {
namespace {

// What a failed write said, or "none" when it wrote.
std::string Said(const Result<>& written) {
  return written.ok() ? std::string("none") : written.First().message;
}

using Pixels = std::set<std::pair<int, int>>;

// The lit pixels; any pixel neither black nor white fails the test.
Pixels WhitePixels(const Raster& picture) {
  Pixels lit;
  for (int y = 0; y < picture.Height(); ++y)
    for (int x = 0; x < picture.Width(); ++x) {
      const std::uint32_t p = picture.Pixel(x, y);
      if (p == 0xFFFFFFFFu) lit.insert({x, y});
      else EXPECT_EQ(p, 0xFF000000u) << "at " << x << ", " << y;
    }
  return lit;
}

std::unique_ptr<StarTable> RandomStars() {
  auto t = std::make_unique<StarTable>();
  t->texts.Clear();
  t->lastStar = 2999;
  RandomSource random;
  random.Seed(11);
  RanStars(*t, 1400, random);  // wider than the view: some fall outside
  return t;
}

// What libpng's reader makes of a file: its own format and its pixels as 0xFFRRGGBB.
struct Decoded {
  bool ok = false;
  bool gray = false;
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
};

Decoded ReadPng(const std::string& name) {
  Decoded d;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, name.c_str())) return d;
  d.gray = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  d.width = static_cast<int>(image.width);
  d.height = static_cast<int>(image.height);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return d;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
    d.pixels.push_back(0xFF000000u | rgb[i] << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
  d.ok = true;
  return d;
}

class Folder : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("galaxy-picture-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

TEST(Raster, SizeLayoutAndPixels) {
  // Rows are 4-byte aligned, as a QImage's are: a gray row of 301 pixels takes 304 bytes.
  struct Case {
    int width, height;
    PixelFormat format;
    std::ptrdiff_t bytesPerLine;
  };
  for (const Case& c : {Case{1, 1, PixelFormat::Gray8, 4}, Case{301, 7, PixelFormat::Gray8, 304},
                        Case{304, 2, PixelFormat::Gray8, 304}, Case{3, 5, PixelFormat::Rgb32, 12},
                        Case{854, 854, PixelFormat::Rgb32, 3416}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    Raster r(c.width, c.height, c.format);
    ASSERT_FALSE(r.IsNull());
    EXPECT_EQ(r.Width(), c.width);
    EXPECT_EQ(r.Height(), c.height);
    EXPECT_EQ(r.Format(), c.format);
    EXPECT_EQ(r.BytesPerLine(), c.bytesPerLine);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(r.Row(c.height - 1)) % 4, 0u);
    EXPECT_TRUE(WhitePixels(r).empty());  // a new picture is black
    r.Fill(0x80);
    EXPECT_EQ(r.Pixel(c.width - 1, c.height - 1), 0xFF808080u);
    EXPECT_FALSE(r == Raster(c.width, c.height, c.format));
    r.Fill(0);
    EXPECT_TRUE(r == Raster(c.width, c.height, c.format));
  }
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 3}}) {
    const Raster r(w, h, PixelFormat::Rgb32);
    EXPECT_TRUE(r.IsNull());
    EXPECT_EQ(r.Width(), 0);
    EXPECT_EQ(r.Height(), 0);
  }
  EXPECT_FALSE(Raster(4, 4, PixelFormat::Gray8) == Raster(4, 4, PixelFormat::Rgb32));
  EXPECT_FALSE(Raster(4, 4, PixelFormat::Gray8) == Raster(4, 5, PixelFormat::Gray8));
}

TEST(Render, WhitePointsAreTheProjectedStars) {
  // Worked out from the plan view's formula alone: x = X * (side / Zoom) + side / 2, the pixel
  // its whole part when 0 <= x < side; the rows of the edges table land on the corners, on no
  // pixel at all or on the centre.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  StarTable edges;
  edges.texts.Clear();
  const double at[][3] = {{-500, -500, 0}, {499.999, 499.999, 1}, {500, 0, 2},    {0, 500, 3},
                          {-500.001, 0, 4}, {nan, 0, 7},          {0, -1e300, 10}, {0, 0, 3000},
                          {0, 0, -3000},   {0.25, -0.25, 12}};
  int row = 0;
  for (const auto& p : at) {
    for (int c = 0; c < 3; ++c) edges.at(row, c) = p[c];
    ++row;
  }
  edges.lastStar = row - 1;
  const auto random = RandomStars();
  const int side = 200;
  for (const StarTable* table : {&edges, random.get()}) {
    Pixels expected;
    for (int i = 0; i <= LastRow(table->lastStar); ++i) {
      const float x = static_cast<float>(table->at(i, col::X) * (side / 1000.0) + side * 0.5);
      const float y = static_cast<float>(table->at(i, col::Y) * (side / 1000.0) + side * 0.5);
      if (x >= 0 && x < side && y >= 0 && y < side)
        expected.insert({static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))});
    }
    if (table == &edges) {
      EXPECT_EQ(expected, (Pixels{{0, 0}, {side - 1, side - 1}, {100, 100}, {100, 99}}));
    }
    for (PixelFormat format : {PixelFormat::Rgb32, PixelFormat::Gray8}) {
      Raster picture(side, side, format);
      picture.Fill(255);  // whatever it held before is cleared
      DrawPlanPicture(picture, *table, RunState{});
      EXPECT_EQ(WhitePixels(picture), expected);
      EXPECT_TRUE(RenderPicture(PictureView::Plan, *table, RunState{}, side, format) == picture);
    }
  }
  // The perspective lights the same pixels in both formats, and not the plan view's.
  const Raster rgb = RenderPicture(PictureView::Perspective, *random, RunState{}, 301);
  const Raster gray = RenderPicture(PictureView::Perspective, *random, RunState{}, 301, PixelFormat::Gray8);
  EXPECT_FALSE(WhitePixels(rgb).empty());
  EXPECT_EQ(WhitePixels(rgb), WhitePixels(gray));
  EXPECT_NE(WhitePixels(rgb), WhitePixels(RenderPicture(PictureView::Plan, *random, RunState{}, 301)));
}

using PngFile = Folder;

TEST_F(PngFile, DecodesToThePicture) {
  const auto stars = RandomStars();
  for (PixelFormat format : {PixelFormat::Rgb32, PixelFormat::Gray8})
    for (int side : {DefaultPictureSide, 301, 1}) {
      SCOPED_TRACE(std::string(format == PixelFormat::Gray8 ? "gray " : "rgb ") + std::to_string(side));
      const Raster picture = RenderPicture(PictureView::Perspective, *stars, RunState{}, side, format);
      const std::string name = Path("p.png");
      ASSERT_TRUE(WritePng(name, picture).ok());
      const Decoded back = ReadPng(name);
      ASSERT_TRUE(back.ok);
      EXPECT_EQ(back.gray, format == PixelFormat::Gray8);
      ASSERT_EQ(back.width, side);
      ASSERT_EQ(back.height, side);
      std::vector<std::uint32_t> want;
      for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) want.push_back(picture.Pixel(x, y));
      EXPECT_TRUE(back.pixels == want);
      if (side > 1) {
        EXPECT_FALSE(WhitePixels(picture).empty());
      }
    }
  // Nothing left beside it of the writing.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), {}), 1);
}

TEST_F(PngFile, FailuresSaySoAndLeaveTheOldFile) {
  const std::string name = Path("galaxy.png"), folder = dir_.string(),
                    missing = folder + "/missing/galaxy.png";
  { std::ofstream(name) << "an older file"; }
  const Raster picture = RenderPicture(PictureView::Plan, *RandomStars(), RunState{}, 50);
  EXPECT_EQ(Said(WritePng(name, Raster())),
            "Cannot write the picture \"" + name + "\": it could not be encoded as PNG.");
  EXPECT_EQ(Said(WritePng(folder, picture)),
            "Cannot write the picture \"" + folder + "\": it is a folder.");
  EXPECT_EQ(Said(WritePng(missing, picture)),
            "Cannot write the picture \"" + missing + "\": No such file or directory.");
  // The system's reason goes with the sentence, for a front end that reports by errno.
  EXPECT_EQ(WritePng(missing, picture).First().error, ENOENT);
  std::ifstream in(name);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an older file");
}

}  // namespace
}  // namespace galaxy::testing
