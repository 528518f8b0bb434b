// Recorded pictures against the Galaxy window's own picture: the same stars at the same size
// light exactly the same pixels, and those are the projected stars.
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <utility>

#include "core/generator.h"
#include "ui/galaxy_window.h"
#include "ui/raster_image.h"
#include "views/render.h"
#include "ui/space_picture.h"

using namespace galaxy;

namespace {

// What a failed write said, or "none" when it wrote.
std::string Said(const Result<>& written) {
  return written.ok() ? std::string("none") : written.First().message;
}

enum class Stars { Random, Edges };

std::unique_ptr<StarTable> MakeStars(Stars kind) {
  auto t = std::make_unique<StarTable>();
  t->texts.Clear();
  if (kind == Stars::Random) {
    // Wider than the view, so some fall outside; z spread too, for the perspective.
    t->lastStar = 2999;
    RandomSource random;
    random.Seed(11);
    RanStars(*t, 1400, random);
    return t;
  }
  // Points on and just beside the edges of the picture, and points without a usable value.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double at[][3] = {{-500, -500, 0},      {499.999, 499.999, 1}, {500, 0, 2},
                          {0, 500, 3},          {-500.001, 0, 4},      {0, -500.001, 5},
                          {-500.0000001, 10, 6}, {nan, 0, 7},          {0, nan, 8},
                          {1e300, 0, 9},        {0, -1e300, 10},       {0, 0, 3000},
                          {0, 0, -3000},        {2999, 1, 11},         {0.25, -0.25, 12}};
  int row = 0;
  for (const auto& p : at) {
    for (int c = 0; c < 3; ++c) t->at(row, c) = p[c];
    ++row;
  }
  t->lastStar = row - 1;
  return t;
}

std::set<std::pair<int, int>> WhitePixels(const QImage& image) {
  std::set<std::pair<int, int>> lit;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (p == qRgb(255, 255, 255)) lit.insert({x, y});
      else if (p != qRgb(0, 0, 0)) qFatal("a pixel is neither black nor white");
    }
  return lit;
}

std::set<std::pair<int, int>> WhitePixels(const Raster& raster) { return WhitePixels(ImageOf(raster)); }

// Pixel by pixel as Qt reads them, whatever the two images' formats.
bool SamePixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
  return true;
}

}  // namespace

Q_DECLARE_METATYPE(PictureView)
Q_DECLARE_METATYPE(Stars)
Q_DECLARE_METATYPE(PixelFormat)

class RenderTest : public QObject {
  Q_OBJECT

 private slots:
  void samePixelsAsTheGalaxyPicture_data() {
    QTest::addColumn<PictureView>("view");
    QTest::addColumn<Stars>("stars");
    QTest::addColumn<int>("side");
    QTest::addColumn<double>("zoom");
    for (auto [view, viewName] : {std::pair{PictureView::Plan, "plan"}, {PictureView::Perspective, "perspective"}})
      for (auto [stars, starsName] : {std::pair{Stars::Random, "random"}, {Stars::Edges, "edges"}})
        for (int side : {DefaultPictureSide, 301, 64})
          for (double zoom : {1000.0, 250.0})
            QTest::addRow("%s %s %d zoom %g", viewName, starsName, side, zoom)
                << view << stars << side << zoom;
  }
  void samePixelsAsTheGalaxyPicture() {
    QFETCH(PictureView, view);
    QFETCH(Stars, stars);
    QFETCH(int, side);
    QFETCH(double, zoom);
    const auto table = MakeStars(stars);
    RunState run;
    run.Zoom = zoom;

    SpacePicture window;
    window.resize(side, side);
    window.show();
    QCOMPARE(window.Image().size(), QSize(side, side));
    if (view == PictureView::Plan)
      window.DrawPlan(*table, run);
    else
      window.DrawPerspective(*table, LoadCamera());

    Raster picture(side, side, PixelFormat::Rgb32);
    if (view == PictureView::Plan)
      DrawPlanPicture(picture, *table, run);
    else
      DrawPerspectivePicture(picture, *table, LoadCamera());
    QCOMPARE(ImageOf(picture).format(), window.Image().format());
    QVERIFY(ImageOf(picture) == window.Image());
    QVERIFY(RasterOf(window.Image()) == picture);

    // A video's gray frame has the same points; RenderPicture draws the perspective from the
    // starting camera.
    Raster gray(side, side, PixelFormat::Gray8);
    if (view == PictureView::Plan) DrawPlanPicture(gray, *table, run);
    else DrawPerspectivePicture(gray, *table, LoadCamera());
    QCOMPARE(WhitePixels(gray), WhitePixels(picture));
    QVERIFY(RenderPicture(view, *table, run, side) == picture);
    QVERIFY(RenderPicture(view, *table, run, side, PixelFormat::Gray8) == gray);
    QVERIFY(!WhitePixels(picture).empty());
  }

  void pngFilesDecodeToTheGalaxyPicture_data() {
    QTest::addColumn<PictureView>("view");
    QTest::addColumn<PixelFormat>("format");
    QTest::addColumn<int>("side");
    for (auto [view, viewName] : {std::pair{PictureView::Plan, "plan"}, {PictureView::Perspective, "perspective"}})
      for (auto [format, formatName] : {std::pair{PixelFormat::Rgb32, "rgb"}, {PixelFormat::Gray8, "gray"}})
        for (int side : {DefaultPictureSide, 301, 1})
          QTest::addRow("%s %s %d", viewName, formatName, side) << view << format << side;
  }
  void pngFilesDecodeToTheGalaxyPicture() {
    // Qt's own reader, an independent decoder, reads back what the window shows: the recorded
    // picture, the window's picture saved as Save Picture saves it, and the window's picture as
    // Qt's own encoder writes it.
    QFETCH(PictureView, view);
    QFETCH(PixelFormat, format);
    QFETCH(int, side);
    const auto table = MakeStars(Stars::Random);
    SpacePicture window;
    window.resize(side, side);
    window.show();
    QCOMPARE(window.Image().size(), QSize(side, side));
    if (view == PictureView::Plan)
      window.DrawPlan(*table, RunState{});
    else
      window.DrawPerspective(*table, LoadCamera());
    QTemporaryDir dir;
    const QString recorded = dir.filePath("recorded.png"), saved = dir.filePath("saved.png"),
                  byQt = dir.filePath("qt.png");
    QVERIFY(WritePng(recorded.toStdString(), RenderPicture(view, *table, RunState{}, side, format)).ok());
    QVERIFY(WritePng(saved.toStdString(), RasterOf(window.Image())).ok());
    QVERIFY(window.Image().save(byQt, "PNG"));
    const QImage got(recorded, "PNG");
    QCOMPARE(got.size(), QSize(side, side));
    QCOMPARE(got.format() == QImage::Format_Grayscale8, format == PixelFormat::Gray8);
    QVERIFY(SamePixels(got, window.Image()));
    QVERIFY(SamePixels(QImage(saved, "PNG"), window.Image()));
    QVERIFY(SamePixels(QImage(saved, "PNG"), QImage(byQt, "PNG")));
    // To Qt the saved file is the very image shown, down to its format and colour space (none:
    // a file that named one would load as another image).
    QVERIFY(QImage(saved, "PNG") == window.Image());
    if (format == PixelFormat::Rgb32) QVERIFY(got == window.Image());
    if (side > 1) QVERIFY(!WhitePixels(got).empty());
  }

  void whitePointsAreTheProjectedStars_data() {
    QTest::addColumn<Stars>("stars");
    QTest::newRow("random") << Stars::Random;
    QTest::newRow("edges") << Stars::Edges;
  }
  void whitePointsAreTheProjectedStars() {
    // Worked out from the plan view's formula alone: x = X * (side / Zoom) + side / 2, the pixel
    // its whole part when 0 <= x < side.
    QFETCH(Stars, stars);
    const auto table = MakeStars(stars);
    const int side = 200;
    std::set<std::pair<int, int>> expected;
    for (int i = 0; i <= LastRow(table->lastStar); ++i) {
      const float x = static_cast<float>(table->at(i, col::X) * (side / 1000.0) + side * 0.5);
      const float y = static_cast<float>(table->at(i, col::Y) * (side / 1000.0) + side * 0.5);
      if (x >= 0 && x < side && y >= 0 && y < side)
        expected.insert({static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y))});
    }
    QCOMPARE(WhitePixels(RenderPicture(PictureView::Plan, *table, RunState{}, side)), expected);
    if (stars == Stars::Edges) {
      // (-500, -500) lands on (0, 0) and 499.999 on the last pixel; 500, -500.0000001 and the
      // points without a value on none; the two stars on the z axis share (100, 100), and
      // (0.25, -0.25) lights (100, 99).
      QCOMPARE(expected, (std::set<std::pair<int, int>>{{0, 0}, {side - 1, side - 1}, {100, 100}, {100, 99}}));
    }
  }

  void noStarsIsAllBlack() {
    auto table = MakeStars(Stars::Random);
    table->lastStar = -1;
    for (PixelFormat format : {PixelFormat::Rgb32, PixelFormat::Gray8}) {
      Raster picture(10, 10, format);
      picture.Fill(255);  // whatever it held before
      DrawPlanPicture(picture, *table, RunState{});
      QVERIFY(WhitePixels(picture).empty());
      picture.Fill(255);
      DrawPerspectivePicture(picture, *table, LoadCamera());
      QVERIFY(WhitePixels(picture).empty());
      QCOMPARE(picture.Format(), format);
    }
  }

  void defaultSideIsTheGalaxyPictureAtStart() {
    // The resize rule measures the outer width, so a border adds its width to the picture's
    // side; without one (the default's assumption) the side is DefaultPictureSide.
    QCOMPARE(Px(ResizeRule(Twips(Px(GalaxyStartWidth))).pictureWidth), DefaultPictureSide);
    QCOMPARE(DefaultPictureSide, 854);
    GalaxyWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.width(), Px(GalaxyStartWidth));
    const int border = window.frameGeometry().width() - window.width();
    QCOMPARE(window.picSpace().size(), QSize(DefaultPictureSide + border, DefaultPictureSide + border));
  }

  void pngFile() {
    QTemporaryDir dir;
    const std::string name = dir.filePath("galaxy.png").toStdString();
    const auto table = MakeStars(Stars::Random);
    const Raster picture = RenderPicture(PictureView::Plan, *table, RunState{}, 300);
    { std::ofstream(name) << "an older file"; }
    QVERIFY(WritePng(name, picture).ok());
    QImage back(QString::fromStdString(name), "PNG");
    QCOMPARE(back.size(), QSize(picture.Width(), picture.Height()));
    QCOMPARE(WhitePixels(back), WhitePixels(picture));
    QVERIFY(!std::filesystem::exists(name + ".saving~"));

    const std::string folder = dir.path().toStdString();
    QCOMPARE(Said(WritePng(folder, picture)),
             "Cannot write the picture \"" + folder + "\": it is a folder.");
    const std::string missing = folder + "/missing/galaxy.png";
    QCOMPARE(Said(WritePng(missing, picture)),
             "Cannot write the picture \"" + missing + "\": No such file or directory.");
    QCOMPARE(Said(WritePng(name, Raster())),
             "Cannot write the picture \"" + name + "\": it could not be encoded as PNG.");
    QCOMPARE(WhitePixels(QImage(QString::fromStdString(name), "PNG")), WhitePixels(picture));
  }
};

QTEST_MAIN(RenderTest)
#include "render_test.moc"
