#pragma once
// The 3D Viewer's camera and the perspective view as numbers, without any toolkit. Angles are in
// radians, with 3.14159 standing for pi: the angle labels show its rounding (134 deg, not 135).
#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "core/star_table.h"
#include "views/single.h"

namespace galaxy {

/// The 3D viewer's value for pi, six figures and no more: its angles, their labels and the
/// perspective are computed with this coarse value, not with the true one.
inline constexpr double ViewerPi = 3.14159;

/// Entries of the camera record Cam.
namespace cam {
inline constexpr int CamX = 0, CamY = 1, CamZ = 2, AngXY = 3, AngXZ = 4;
}  // namespace cam

/// Belongs to the 3D Viewer alone; nothing else reads or writes it, and no file holds it.
struct Camera {
  double ViewAngle = 0;          ///< field of view on both axes, radians
  std::array<double, 5> Cam{};   ///< CamX, CamY, CamZ (world units), AngXY, AngXZ (radians)
  double CamDist = 0;            ///< camera distance, world units; never 0 nor infinite
};

/// Form_Load of the 3D Viewer: distance 3000, just under 35 degrees of view, camera at z -3000.
Camera LoadCamera();

/// The arcsine as atan(x / sqrt(1 - x^2)); 0 wherever that has no value (|x| >= 1, NaN).
double Arcsin(double x);

/// The two orientation discs.
enum class Disc { XY, XZ };

/// What a move on a disc draws and shows. Coordinates are in the disc picture's own unit.
struct DiscDrawing {
  float fromX, fromY;      ///< the blue line runs from the pointer ...
  float centre;            ///< ... to (centre, centre)
  float pointX, pointY;    ///< the white point on the rim
  std::string labelXY;     ///< lblVAxy's new text, for an XY move only
  std::string labelXZ;     ///< lblVAxz's new text, for both discs
};

/// A move with the left button alone on a disc of the given half width c, pointer (mx, my).
/// Sets the disc's angle and two camera coordinates. A pointer on the disc's vertical centre
/// line has no angle: the move is ignored and nothing changes (no value).
std::optional<DiscDrawing> DiscMove(Camera& camera, Disc disc, float mx, float my, float c);

/// floor(angle in degrees, with 3.14159 for pi) and " deg".
std::string AngleLabel(double angle);

/// varZoom_Click: index 0 halves CamDist, any other index doubles it. A click that would bring
/// it to 0 or beyond the number range is ignored, so the camera never divides by zero.
void DistanceClick(Camera& camera, int index);

/// Calls plot(x, y) for every live star in row order with its point on the square Galaxy
/// picture of side `height`, in single precision. A star level with the camera (Z = CamZ) has
/// no vertical angle and is skipped for this redraw. Points may lie outside the picture.
template <class Plot>
void ProjectPerspective(const StarTable& stars, const Camera& camera, float height,
                        Plot&& plot) {
  const double half = camera.ViewAngle / 2;
  const double camX = camera.Cam[cam::CamX], camY = camera.Cam[cam::CamY], camZ = camera.Cam[cam::CamZ];
  const double angXY = camera.Cam[cam::AngXY], angXZ = camera.Cam[cam::AngXZ];
  const double* xs = stars.cols[col::X].data();
  const double* ys = stars.cols[col::Y].data();
  const double* zs = stars.cols[col::Z].data();
  const int last = LastRow(stars.lastStar);
  for (int i = 0; i <= last; ++i) {
    const double dz = zs[i] - camZ;
    if (dz == 0) continue;
    double v = std::atan((ys[i] - camY) / dz) - angXY;
    const double h = Arcsin((xs[i] - camX) / camera.CamDist) - angXZ;
    // The one-argument arctangent leaves a half turn open; this folds it back.
    if (v < -ViewerPi / 2) v = v + ViewerPi;
    if (v > ViewerPi / 2) v = v - ViewerPi;
    plot(ToSingle((height * (h + half)) / camera.ViewAngle),
         ToSingle((height * (v + half)) / camera.ViewAngle));
  }
}

}  // namespace galaxy
