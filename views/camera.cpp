#include "views/camera.h"

#include <cmath>

#include "core/numtext.h"

namespace galaxy {

Camera LoadCamera() {
  Camera c;
  c.CamDist = 3000;
  c.ViewAngle = ViewerPi / 180;
  c.ViewAngle = c.ViewAngle * 35;
  c.Cam = {0, 0, -3000, 0, 0};
  return c;
}

double Arcsin(double x) {
  const double rest = (-x) * x + 1;
  if (!(rest > 0)) return 0;  // |x| >= 1, or NaN
  const double r = std::atan(x / std::sqrt(rest));
  return std::isfinite(r) ? r : 0;
}

std::string AngleLabel(double angle) {
  const double k = 180 / ViewerPi;
  return NumText(std::floor(angle * k)) + " deg";
}

std::optional<DiscDrawing> DiscMove(Camera& camera, Disc disc, float mx, float my, float c) {
  const float dx = c - mx;
  const float dy = my - c;
  if (dx == 0 || !std::isfinite(dx) || !std::isfinite(dy)) return std::nullopt;

  double angle = std::atan(static_cast<double>(dy / dx));
  if (dx < 0 && dy < 0) angle = angle - ViewerPi;
  if (dx < 0 && dy > 0) angle = angle + ViewerPi;

  const int side = disc == Disc::XY ? cam::CamY : cam::CamX;
  camera.Cam[disc == Disc::XY ? cam::AngXY : cam::AngXZ] = angle;
  camera.Cam[cam::CamZ] = camera.CamDist * std::cos(angle);
  camera.Cam[side] = camera.CamDist * std::sin(angle);

  DiscDrawing d;
  d.fromX = mx;
  d.fromY = my;
  d.centre = c;
  d.pointX = ToSingle(c + c * camera.Cam[cam::CamZ] / camera.CamDist);
  d.pointY = ToSingle(c + c * camera.Cam[side] / camera.CamDist);
  if (disc == Disc::XY) d.labelXY = AngleLabel(camera.Cam[cam::AngXY]);
  d.labelXZ = AngleLabel(camera.Cam[cam::AngXZ]);
  return d;
}

void DistanceClick(Camera& camera, int index) {
  const double next = index == 0 ? camera.CamDist / 2 : camera.CamDist * 2;
  if (next == 0 || !std::isfinite(next)) return;
  camera.CamDist = next;
}

}  // namespace galaxy
