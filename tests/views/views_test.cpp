// The plan view, the resize rule and the 3D viewer's camera as numbers, without a screen.
#include <QtTest>
#include <cmath>
#include <limits>
#include <vector>

#include "views/camera.h"
#include "views/plan_view.h"

using namespace galaxy;

namespace {

// A projected position in the picture's own units, in the single precision the projections
// deliver.
struct Point {
  float x, y;
};

// Gathers what ProjectPlan hands its callback, in the order of the calls, so that a test can count
// the points and pick one by index. The offset argument is left out here; planOffset passes it.
std::vector<Point> Plan(const StarTable& stars, const RunState& run, double w, double h) {
  std::vector<Point> out;
  ProjectPlan(stars, run, w, h, [&](float x, float y) { out.push_back({x, y}); });
  return out;
}

// Does the same for the 3D view. The picture is square there, so one side length is enough.
std::vector<Point> Perspective(const StarTable& stars, const Camera& cam, float h) {
  std::vector<Point> out;
  ProjectPerspective(stars, cam, h, [&](float x, float y) { out.push_back({x, y}); });
  return out;
}

// lastStar is the index of the last live row, not a count: 0 makes row 0 the one live star, and -1
// would make the table empty.
std::unique_ptr<StarTable> OneStar(double x, double y, double z) {
  auto t = std::make_unique<StarTable>();
  t->lastStar = 0;
  t->at(0, col::X) = x;
  t->at(0, col::Y) = y;
  t->at(0, col::Z) = z;
  return t;
}

constexpr float DiscCentre = 847.5f;  // half of 1695 twips

}  // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// and _data, if there is one. As the class is declared in a .cpp file, the moc output has to be
// included at the end.
class ViewsTest : public QObject {
  Q_OBJECT

 private slots:
  // The expected values follow x = width * (starX - viewX + zoom / 2) / zoom, and y likewise with
  // the height. Zoom is thus the width of space that fills the picture.
  void planPoint_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("viewX");
    QTest::addColumn<double>("viewY");
    QTest::addColumn<double>("starX");
    QTest::addColumn<double>("starY");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    // Picture 400 x 400 throughout.
    QTest::newRow("view centre lands mid-picture") << 1000.0 << 0.0 << 0.0 << 0.0 << 0.0 << 200.0 << 200.0;
    // x is 400 * (250 + 500) / 1000 = 300 and y is 400 * (-250 + 500) / 1000 = 100.
    QTest::newRow("zoom/4 right and up: 3/4 across, 1/4 down")
        << 1000.0 << 0.0 << 0.0 << 250.0 << -250.0 << 300.0 << 100.0;
    // 350 - 100 = 250 and -300 - (-50) = -250, the same distances from the view's centre as in the
    // row before, so the same point.
    QTest::newRow("same, off-centre view") << 1000.0 << 100.0 << -50.0 << 350.0 << -300.0 << 300.0 << 100.0;
    QTest::newRow("y is not flipped: larger y is lower") << 1000.0 << 0.0 << 0.0 << 0.0 << 250.0 << 200.0 << 300.0;
    QTest::newRow("zoomed in twice as far") << 500.0 << 0.0 << 0.0 << 125.0 << 0.0 << 300.0 << 200.0;
    // Nothing is clipped: 400 * 1100 / 1000 = 440 and 400 * -100 / 1000 = -40 are still delivered,
    // and whoever draws must cope with points beyond the edges.
    QTest::newRow("outside the square is off the picture")
        << 1000.0 << 0.0 << 0.0 << 600.0 << -600.0 << 440.0 << -40.0;
  }
  void planPoint() {
    QFETCH(double, zoom);
    QFETCH(double, viewX);
    QFETCH(double, viewY);
    QFETCH(double, starX);
    QFETCH(double, starY);
    QFETCH(double, x);
    QFETCH(double, y);
    RunState run;
    run.Zoom = zoom;
    run.ViewX = viewX;
    run.ViewY = viewY;
    // The star's z of 7 has no part in the expected point, as the plan looks straight down the z
    // axis.
    const auto pts = Plan(*OneStar(starX, starY, 7), run, 400, 400);
    QCOMPARE(pts.size(), size_t{1});
    // QCOMPARE wants both sides in one type, so the double from the data row is narrowed to the
    // float of the point.
    QCOMPARE(pts[0].x, static_cast<float>(x));
    QCOMPARE(pts[0].y, static_cast<float>(y));
  }

  // lastStar is a double and may hold a fraction. Row i is live while i <= lastStar, so 19.5 gives
  // rows 0 to 19, which are 20 points, and -1 gives none.
  void planRows_data() {
    QTest::addColumn<double>("lastStar");
    QTest::addColumn<int>("points");
    QTest::newRow("no live stars") << -1.0 << 0;
    QTest::newRow("before the first galaxy: row 0") << 0.0 << 1;
    QTest::newRow("fractional 19.5 plots rows 0 to 19") << 19.5 << 20;
    QTest::newRow("full table") << 9999.0 << 10000;
  }
  void planRows() {
    QFETCH(double, lastStar);
    QFETCH(int, points);
    auto stars = std::make_unique<StarTable>();
    stars->lastStar = lastStar;
    QCOMPARE(static_cast<int>(Plan(*stars, RunState{}, 100, 100).size()), points);
  }

  // In a view 1000 wide about the origin, -250 lands on 200 and 249 on 599.2 of 800. The range is
  // half open: a star at 250 would land on 600 and fail.
  void planDefaultGalaxyInMiddleHalf() {
    auto stars = std::make_unique<StarTable>();
    stars->lastStar = 2;
    const double corners[3][2] = {{-250, -250}, {249, 249}, {-250, 249}};
    for (int i = 0; i < 3; ++i) {
      stars->at(i, col::X) = corners[i][0];
      stars->at(i, col::Y) = corners[i][1];
    }
    for (const Point p : Plan(*stars, RunState{}, 800, 800)) {
      QVERIFY(p.x >= 200 && p.x < 600);
      QVERIFY(p.y >= 200 && p.y < 600);
    }
  }

  void planWithoutValues() {
    RunState run;
    run.Zoom = 0;  // every scale is infinite: no usable point
    const auto pts = Plan(*OneStar(0, 5, 0), run, 400, 400);
    // A distance of 0 from the view's centre against an infinite scale gives NaN, while a distance
    // of 5 gives infinity. Asking for "not finite" covers both.
    QVERIFY(!std::isfinite(pts[0].x));
    QVERIFY(!std::isfinite(pts[0].y));
    run.Zoom = 1000;
    // The value fits a double but not a float, whose largest is about 3.4e38, so the point turns
    // infinite when it is narrowed.
    const double huge = 1e300;  // beyond single precision
    QVERIFY(std::isinf(Plan(*OneStar(huge, -huge, 0), run, 400, 400)[0].x));
    QVERIFY(std::isnan(Plan(*OneStar(std::nan(""), 0, 0), run, 400, 400)[0].x));
  }

  // The window's offset moves the view; none at all is exactly the view of (ViewX, ViewY).
  void planOffset() {
    auto star = OneStar(250, -250, 0);
    RunState run;
    run.ViewX = 100;
    const auto plain = Plan(*star, run, 400, 400);
    std::vector<Point> withNone;
    // An explicit empty offset must give the very point that Plan gets by leaving the argument
    // out.
    ProjectPlan(*star, run, 400, 400, [&](float x, float y) { withNone.push_back({x, y}); }, PlanOffset{});
    QCOMPARE(withNone[0].x, plain[0].x);
    QCOMPARE(withNone[0].y, plain[0].y);
    std::vector<Point> moved;
    // The offset is added to the view's centre: 100 + 150 = 250 and 0 - 250 = -250, which is where
    // the star stands.
    ProjectPlan(*star, run, 400, 400, [&](float x, float y) { moved.push_back({x, y}); },
                PlanOffset{150, -250});
    QCOMPARE(moved[0].x, 200.0f);  // the star is now the centre
    QCOMPARE(moved[0].y, 200.0f);
  }

  // The offset is the mean position of the live stars less (ViewX, ViewY), so that adding it to
  // the view puts the mean in mid-picture. For the first row that is (0 + 300 + 0) / 3 = 100 and
  // (0 + 0 + 600) / 3 = 200.
  void centreOffset_data() {
    QTest::addColumn<QList<QPointF>>("stars");
    QTest::addColumn<double>("lastStar");
    QTest::addColumn<double>("viewX");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QPointF>("offset");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("the mean of the live stars")
        << QList<QPointF>{{0, 0}, {300, 0}, {0, 600}} << 2.0 << 0.0 << true << QPointF(100, 200);
    QTest::newRow("less the view's own centre")
        << QList<QPointF>{{0, 0}, {300, 0}, {0, 600}} << 2.0 << 40.0 << true << QPointF(60, 200);
    QTest::newRow("rows beyond the last are not live")
        << QList<QPointF>{{10, 10}, {1e9, 1e9}} << 0.0 << 0.0 << true << QPointF(10, 10);
    // With 1.5 rows 0 and 1 count, and (10 + 30) / 2 = 20; the far star in row 2 would show at
    // once if it were taken in.
    QTest::newRow("a fractional last star") << QList<QPointF>{{10, 0}, {30, 0}, {1e9, 0}} << 1.5
                                            << 0.0 << true << QPointF(20, 0);
    // One bad coordinate drops the whole star. If the good 0 in the first star's y still counted,
    // the mean y would not be 40.
    QTest::newRow("a star without a value is left out")
        << QList<QPointF>{{nan, 0}, {40, 40}, {0, inf}} << 2.0 << 0.0 << true << QPointF(40, 40);
    QTest::newRow("no live star") << QList<QPointF>{{5, 5}} << -1.0 << 0.0 << false << QPointF();
    QTest::newRow("none with a value") << QList<QPointF>{{nan, nan}} << 0.0 << 0.0 << false << QPointF();
    // Each star is finite and so is their mean, but the sum of 3e308 exceeds the largest double,
    // about 1.8e308. The result is then no offset instead of an infinite one.
    QTest::newRow("a sum beyond the number range")
        << QList<QPointF>{{1.5e308, 0}, {1.5e308, 0}} << 1.0 << 0.0 << false << QPointF();
  }
  void centreOffset() {
    QFETCH(QList<QPointF>, stars);
    QFETCH(double, lastStar);
    QFETCH(double, viewX);
    QFETCH(bool, found);
    QFETCH(QPointF, offset);
    auto t = std::make_unique<StarTable>();
    // Fills every given row, also those past lastStar, so that the test can tell whether such rows
    // are ignored.
    for (int i = 0; i < stars.size(); ++i) {
      t->at(i, col::X) = stars[i].x();
      t->at(i, col::Y) = stars[i].y();
    }
    t->lastStar = lastStar;
    RunState run;
    run.ViewX = viewX;
    const std::optional<PlanOffset> got = CentreOffset(*t, run);
    QCOMPARE(got.has_value(), found);
    // Rows that expect no offset end here; their empty QPointF is only a filler and is not
    // compared.
    if (!got) return;
    QCOMPARE(got->x, offset.x());
    QCOMPARE(got->y, offset.y());
  }

  // Each axis follows offset - drag * zoom / picture size, with the width for x and the height for
  // y. The first row gives 10 - 40 * 1000 / 400 = -90 and the second 20 - 20 * 1000 / 200 = -80.
  void dragOffset_data() {
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("offset");  // from (10, 20), on a 400 x 200 picture
    QTest::newRow("right moves the view left") << 40.0 << 0.0 << 1000.0 << QPointF(-90, 20);
    QTest::newRow("down moves it up, by the height's scale") << 0.0 << 20.0 << 1000.0 << QPointF(10, -80);
    QTest::newRow("zoomed in, the same drag goes less far") << 40.0 << 20.0 << 250.0 << QPointF(-15, -5);
    // The formula would give minus infinity on both axes, and no later drag could bring the view
    // back from there, so the starting offset has to come back unchanged.
    QTest::newRow("a zoom with no value leaves it")
        << 40.0 << 20.0 << std::numeric_limits<double>::infinity() << QPointF(10, 20);
  }
  void dragOffset() {
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, zoom);
    QFETCH(QPointF, offset);
    const PlanOffset got = DragOffset({10, 20}, dx, dy, 400, 200, zoom);
    QCOMPARE(got.x, offset.x());
    QCOMPARE(got.y, offset.y());
  }

  // The window is 300 higher than it is wide and the square picture's side is 200 less than the
  // width: 9000 gives 9300 and 8800.
  void resizeRule_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("side");
    QTest::newRow("9000 wide") << 9000.0 << 9300.0 << 8800.0;
    QTest::newRow("start width 13005") << 13005.0 << 13305.0 << 12805.0;
    QTest::newRow("narrow 1000") << 1000.0 << 1300.0 << 800.0;
  }
  void resizeRule() {
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, side);
    const GalaxyLayout l = ResizeRule(width);
    QCOMPARE(l.windowHeight, height);
    QCOMPARE(l.pictureWidth, side);
    QCOMPARE(l.pictureHeight, side);
    QCOMPARE(ResizeRule(width).windowHeight, l.windowHeight);  // applying it again changes nothing
  }

  void loadCamera() {
    const Camera c = LoadCamera();
    QCOMPARE(c.CamDist, 3000.0);
    QCOMPARE(c.Cam[cam::CamX], 0.0);
    QCOMPARE(c.Cam[cam::CamY], 0.0);
    QCOMPARE(c.Cam[cam::CamZ], -3000.0);
    QCOMPARE(c.Cam[cam::AngXY], 0.0);
    QCOMPARE(c.Cam[cam::AngXZ], 0.0);
    QCOMPARE(c.ViewAngle, 3.14159 / 180 * 35);
    // The tolerance is tight enough to tell the short 3.14159 from full pi: the short one gives
    // 0.61086472, the full one 0.61086524, which is more than 1e-7 away.
    QVERIFY(std::abs(c.ViewAngle - 0.6108647) < 1e-7);
  }

  // The cases follow from writing the arcsine as the arctangent of x / sqrt(1 - x * x). At 1 the
  // root is 0 and cannot divide, at 1.5 it would be the root of -1.25; both must give 0 and not pi
  // / 2 or NaN.
  void arcsin_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("result");
    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("0.5") << 0.5 << 0.5235988;
    QTest::newRow("-0.5") << -0.5 << -0.5235988;
    QTest::newRow("1 has no quotient") << 1.0 << 0.0;
    QTest::newRow("-1") << -1.0 << 0.0;
    QTest::newRow("1.5 has no root") << 1.5 << 0.0;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 0.0;
    QTest::newRow("NaN") << std::nan("") << 0.0;
  }
  void arcsin() {
    QFETCH(double, x);
    QFETCH(double, result);
    // A NaN result fails here too, since no comparison with NaN is true.
    QVERIFY2(std::abs(Arcsin(x) - result) < 1e-7, qPrintable(QString::number(Arcsin(x), 'g', 17)));
  }

  // At 100 across and 100 down the arcsine is 0.7853982. Left of the centre that is the angle; on
  // the right it is 3.14159 less that, 2.3561918, and above the centre the sign is negative.
  // Labels are rounded down, not to the nearest: 134.99996 shows 134, and -45.00004 shows -46.
  void xyDisc_data() {
    QTest::addColumn<float>("right");  // pointer offset from the centre, twips
    QTest::addColumn<float>("down");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QString>("label");
    QTest::newRow("right and above") << 100.0f << -100.0f << -2.3561918 << "-135 deg";
    QTest::newRow("right and below (134.99996)") << 100.0f << 100.0f << 2.3561918 << "134 deg";
    QTest::newRow("left and above (-45.00004)") << -100.0f << -100.0f << -0.7853982 << "-46 deg";
    QTest::newRow("left and below") << -100.0f << 100.0f << 0.7853982 << "45 deg";
    QTest::newRow("left on the centre row") << -100.0f << 0.0f << 0.0 << "0 deg";
    // The right-hand rule does not apply on the centre row: the angle is 0 there and not 3.14159.
    QTest::newRow("right on the centre row") << 100.0f << 0.0f << 0.0 << "0 deg";
  }
  void xyDisc() {
    QFETCH(float, right);
    QFETCH(float, down);
    QFETCH(double, angle);
    QFETCH(QString, label);
    // The variable does not hide the namespace cam in cam::AngXY, because a name before :: is
    // looked up only among namespaces, types and templates.
    Camera cam = LoadCamera();
    const auto d = DiscMove(cam, Disc::XY, DiscCentre + right, DiscCentre + down, DiscCentre);
    QVERIFY(d.has_value());
    QVERIFY(std::abs(cam.Cam[cam::AngXY] - angle) < 1e-7);
    QCOMPARE(QString::fromStdString(d->labelXY), label);
    QCOMPARE(QString::fromStdString(d->labelXZ), QString("0 deg"));
    // The expected position is computed from the angle just stored, so both sides carry the same
    // rounding. At angle 0 this is +3000, while the load camera stands at -3000.
    QCOMPARE(cam.Cam[cam::CamZ], 3000 * std::cos(cam.Cam[cam::AngXY]));
    QCOMPARE(cam.Cam[cam::CamY], 3000 * std::sin(cam.Cam[cam::AngXY]));
    QCOMPARE(cam.Cam[cam::CamX], 0.0);
    QCOMPARE(cam.Cam[cam::AngXZ], 0.0);
    // The rim point: on the circle of radius c, the pointer's direction mirrored left to right.
    const double px = d->pointX - DiscCentre, py = d->pointY - DiscCentre;
    QVERIFY(std::abs(std::hypot(px, py) - DiscCentre) < 0.01);
    if (down != 0) {  // on the centre row the angle is 0 on both sides: the point sits right
      // A positive product means equal signs: the rim point lies on the side opposite the pointer
      // across, and on the same side up and down.
      QVERIFY(px * -right > 0);
      QVERIFY(py * down > 0);
    } else {
      QCOMPARE(d->pointX, 2 * DiscCentre);
    }
    QCOMPARE(d->fromX, DiscCentre + right);
    QCOMPARE(d->centre, DiscCentre);
  }

  void rightAndAboveSitsUpLeftOnRim() {
    Camera cam = LoadCamera();
    const auto d = DiscMove(cam, Disc::XY, DiscCentre + 100, DiscCentre - 100, DiscCentre);
    // Cosine and sine of -135 degrees are both about -0.70711, so adding that number must leave
    // almost nothing.
    QVERIFY(std::abs(cam.Cam[cam::CamZ] / 3000 + 0.70711) < 1e-5);
    QVERIFY(std::abs(cam.Cam[cam::CamY] / 3000 + 0.70711) < 1e-5);
    QVERIFY(d->pointX < DiscCentre && d->pointY < DiscCentre);
  }

  void centreRowPointAtRightEnd() {
    Camera cam = LoadCamera();
    // The pointer is left of the centre, yet angle 0 puts the rim point at 847.5 + 847.5 = 1695,
    // the right end.
    const auto d = DiscMove(cam, Disc::XY, DiscCentre - 300, DiscCentre, DiscCentre);
    QCOMPARE(d->pointX, 2 * DiscCentre);
    QCOMPARE(d->pointY, DiscCentre);
  }

  void centreLineMoveIgnored() {
    Camera cam = LoadCamera();
    // Moves the camera off its load values first, so that an ignored move which reset them would
    // be noticed as well.
    DiscMove(cam, Disc::XY, DiscCentre - 100, DiscCentre + 50, DiscCentre);
    const Camera before = cam;
    QVERIFY(!DiscMove(cam, Disc::XY, DiscCentre, DiscCentre - 50, DiscCentre));
    QVERIFY(!DiscMove(cam, Disc::XZ, DiscCentre, DiscCentre, DiscCentre));
    QVERIFY(cam.Cam == before.Cam);
  }

  void discsShareOnlyCamZ() {
    Camera cam = LoadCamera();
    DiscMove(cam, Disc::XY, DiscCentre - 100, DiscCentre + 100, DiscCentre);  // 45 degrees
    const double camY = cam.Cam[cam::CamY], angXY = cam.Cam[cam::AngXY];
    // Both discs write CamZ, each from its own angle alone, so the last move wins: it goes from
    // about 2121 to about -2121 here, while CamY and AngXY keep what the XY move gave them.
    const auto d = DiscMove(cam, Disc::XZ, DiscCentre + 100, DiscCentre + 100, DiscCentre);
    QVERIFY(d->labelXY.empty());  // an XZ move leaves lblVAxy alone
    QCOMPARE(QString::fromStdString(d->labelXZ), QString("134 deg"));
    QCOMPARE(cam.Cam[cam::CamY], camY);
    QCOMPARE(cam.Cam[cam::AngXY], angXY);
    QCOMPARE(cam.Cam[cam::CamZ], 3000 * std::cos(cam.Cam[cam::AngXZ]));
    QCOMPARE(cam.Cam[cam::CamX], 3000 * std::sin(cam.Cam[cam::AngXZ]));
  }

  void distanceButtons() {
    Camera cam = LoadCamera();
    DistanceClick(cam, 0);
    QCOMPARE(cam.CamDist, 1500.0);
    QCOMPARE(cam.Cam[cam::CamZ], -3000.0);  // the position waits for the next disc move
    DistanceClick(cam, 1);
    QCOMPARE(cam.CamDist, 3000.0);
    // Plain halving would underflow to exactly 0 long before 3000 clicks, so this passes only if
    // the distance has a lower bound.
    for (int i = 0; i < 3000; ++i) DistanceClick(cam, 0);
    QVERIFY(cam.CamDist > 0);
    // Twice as many clicks as before, so the doubling passes the range of a double even from the
    // smallest distance the halving can have left.
    for (int i = 0; i < 6000; ++i) DistanceClick(cam, 1);
    QVERIFY(std::isfinite(cam.CamDist));
  }

  void perspectivePoint_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    QTest::addColumn<float>("px");
    QTest::addColumn<float>("py");
    // Load camera, picture side 1000.
    QTest::newRow("origin at the centre") << 0.0 << 0.0 << 0.0 << 500.0f << 500.0f;
    // A star this far to the side is not dropped: it still yields one point, in the middle column.
    QTest::newRow("X at least CamDist: vertical centre line") << 3000.0 << 0.0 << 0.0 << 500.0f << 500.0f;
    QTest::newRow("X far left also") << -7000.0 << 0.0 << 0.0 << 500.0f << 500.0f;
  }
  void perspectivePoint() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    QFETCH(float, px);
    QFETCH(float, py);
    const auto pts = Perspective(*OneStar(x, y, z), LoadCamera(), 1000);
    QCOMPARE(pts.size(), size_t{1});
    QCOMPARE(pts[0].x, px);
    QCOMPARE(pts[0].y, py);
  }

  void perspectiveDirections() {
    const Camera cam = LoadCamera();
    QVERIFY(Perspective(*OneStar(0, 100, 0), cam, 1000)[0].y > 500);  // positive Y below
    QVERIFY(Perspective(*OneStar(100, 0, 0), cam, 1000)[0].x > 500);  // positive X right
    // Both stars have the same ratio of height to depth from the camera at z -3000: 100 / -1000
    // and -100 / 1000 are both -0.1. A star behind the camera is therefore drawn, mirrored through
    // the centre.
    const Point behind = Perspective(*OneStar(0, 100, -4000), cam, 1000)[0];
    const Point front = Perspective(*OneStar(0, -100, -2000), cam, 1000)[0];
    QCOMPARE(behind.x, front.x);
    QCOMPARE(behind.y, front.y);
  }

  void perspectiveSkipsStarLevelWithCamera() {
    auto stars = std::make_unique<StarTable>();
    stars->lastStar = 2;
    stars->at(0, col::Z) = 0;
    stars->at(1, col::Z) = -3000;  // the load camera's z
    stars->at(2, col::Z) = 10;
    // Row 1 is at depth -3000 - (-3000) = 0 and there is nothing to divide by, so three live rows
    // give two points. The index of a point is thus not always the index of its row.
    QCOMPARE(Perspective(*stars, LoadCamera(), 1000).size(), size_t{2});
    stars->lastStar = -1;
    QVERIFY(Perspective(*stars, LoadCamera(), 1000).empty());
  }

  // The angle is 0 - AngXY here. Beyond half of 3.14159 either way it is shifted by 3.14159
  // towards 0, so -2.0 becomes 1.14159; the limits themselves are not shifted.
  void verticalWrap_data() {
    QTest::addColumn<double>("angXY");
    QTest::addColumn<double>("v");  // the vertical angle after the wrap, for a star level with CamY
    QTest::newRow("-2.0 becomes 1.14159") << 2.0 << 1.14159;
    QTest::newRow("2.0 becomes -1.14159") << -2.0 << -1.14159;
    QTest::newRow("exactly -pi/2 stays") << 3.14159 / 2 << -1.570795;
    QTest::newRow("exactly pi/2 stays") << -3.14159 / 2 << 1.570795;
    QTest::newRow("small angle untouched") << 0.25 << -0.25;
  }
  void verticalWrap() {
    QFETCH(double, angXY);
    QFETCH(double, v);
    Camera cam = LoadCamera();
    // Only the angle is set and the position stays that of the load camera, so the star at the
    // origin is level with it and v comes from AngXY alone.
    cam.Cam[cam::AngXY] = angXY;
    const float side = 1000;
    const Point p = Perspective(*OneStar(0, 0, 0), cam, side)[0];
    // The view angle spans the side, with 0 in the middle: v = -0.25 gives 1000 * (-0.25 +
    // 0.30543) / 0.61086, about 90.7, and v = 1.14159 about 2368.8, far below the picture.
    const float expected = static_cast<float>((side * (v + cam.ViewAngle / 2)) / cam.ViewAngle);
    QVERIFY2(std::abs(p.y - expected) < 0.01f, qPrintable(QString::number(p.y)));
  }

  void perspectiveNonFiniteStar() {
    const auto pts = Perspective(*OneStar(std::nan(""), std::nan(""), 5), LoadCamera(), 1000);
    // Unlike a star level with the camera, one without values still reaches the callback.
    QCOMPARE(pts.size(), size_t{1});
    QVERIFY(!std::isfinite(pts[0].y));  // the plotter leaves such a point out
  }
};

// Runs the tests without an application object, which is enough for plain numbers; a test that
// creates widgets would need another main macro.
QTEST_APPLESS_MAIN(ViewsTest)
#include "views_test.moc"
