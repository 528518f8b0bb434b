#include "examples/examples.h"

#include <cmath>
#include <memory>
#include <vector>

#include "core/generator.h"
#include "files/snapshot.h"

namespace galaxy {
namespace {

struct Vec {
  double x, y, z;
};

// A uniform draw in [-1, 1).
double Signed(RandomSource& random) { return 2 * random.Draw() - 1; }

// Uniform in the unit disc (z = 0) or ball, by drawing in the square or cube until inside.
Vec InDisc(RandomSource& random) {
  for (;;) {
    const double x = Signed(random), y = Signed(random);
    if (x * x + y * y < 1) return {x, y, 0};
  }
}
Vec InBall(RandomSource& random) {
  for (;;) {
    const double x = Signed(random), y = Signed(random), z = Signed(random);
    if ((x * x + y * y) + z * z < 1) return {x, y, z};
  }
}

// Positions to hundredths and velocities to 1e-5 keep the files short and readable: the double
// nearest k / 100 is written as k / 100's own digits.
double Round(double v, double perUnit) { return std::round(v * perUnit) / perUnit; }

// Subtracts the mean of the velocities from each, so the stars as a whole stay where they are.
void RemoveDrift(std::vector<Vec>& v) {
  Vec mean{0, 0, 0};
  for (const Vec& w : v) mean = {mean.x + w.x, mean.y + w.y, mean.z + w.z};
  const double n = static_cast<double>(v.size());
  mean = {mean.x / n, mean.y / n, mean.z / n};
  for (Vec& w : v) w = {w.x - mean.x, w.y - mean.y, w.z - mean.z};
}

void Put(StarTable& stars, int row, Vec p, Vec v) {
  const Vec cells[2] = {p, v};
  for (int k = 0; k < 2; ++k) {
    const double perUnit = k == 0 ? 100 : 100000;
    stars.at(row, 3 * k + col::X) = Round(cells[k].x, perUnit);
    stars.at(row, 3 * k + col::Y) = Round(cells[k].y, perUnit);
    stars.at(row, 3 * k + col::Z) = Round(cells[k].z, perUnit);
  }
}

// A thin disc turning about the z axis: uniform in radius R on the plane and in [-H, H) across
// it, each star at rest across the disc and moving on the circle that the pull of all the others
// allows. In the plane a pair pulls with 1/d^2 along the line between them (gravity 1), so the
// pull towards the centre is the sum over the others of (q - p).(-p/|p|) / (d^2 + E^2)^(3/2),
// with d the distance in the plane and E a softening that keeps a near neighbour from setting a
// star's speed; the speed is sqrt(pull |p|), 0 where the others pull outwards.
void Disc(StarTable& stars) {
  constexpr int N = 600;
  constexpr double R = 300, H = 15, E = 15;
  RandomSource random;
  random.Seed(1);
  std::vector<Vec> p(N);
  for (Vec& q : p) {
    const Vec u = InDisc(random);
    q = {R * u.x, R * u.y, H * Signed(random)};
  }
  std::vector<Vec> v(N);
  for (int i = 0; i < N; ++i) {
    const double r = std::sqrt(p[i].x * p[i].x + p[i].y * p[i].y);
    double pull = 0;
    for (int j = 0; j < N && r > 0; ++j) {
      if (j == i) continue;
      const double dx = p[j].x - p[i].x, dy = p[j].y - p[i].y;
      const double s = std::sqrt((dx * dx + dy * dy) + E * E);
      pull += -(dx * p[i].x + dy * p[i].y) / r / (s * s * s);
    }
    const double speed = pull > 0 ? std::sqrt(pull * r) : 0;
    v[i] = r > 0 ? Vec{-p[i].y / r * speed, p[i].x / r * speed, 0} : Vec{0, 0, 0};
  }
  RemoveDrift(v);
  for (int i = 0; i < N; ++i) Put(stars, i, p[i], v[i]);
  stars.lastStar = N - 1;
}

// Two balls of stars with their own random motions, heading for each other slightly off centre.
void Collision(StarTable& stars) {
  constexpr int N = 400;        // stars per cluster
  constexpr double A = 100;     // cluster radius
  constexpr double Spread = 2;  // largest speed of a star within its cluster
  const Vec centre[2] = {{-350, -60, 0}, {350, 60, 0}};
  const Vec drift[2] = {{1, 0, 0}, {-1, 0, 0}};
  RandomSource random;
  random.Seed(2);
  int row = 0;
  for (int c = 0; c < 2; ++c) {
    std::vector<Vec> p(N), v(N);
    for (int i = 0; i < N; ++i) {
      p[i] = InBall(random);
      v[i] = InBall(random);
    }
    RemoveDrift(v);  // each cluster moves with exactly its drift
    for (int i = 0; i < N; ++i, ++row)
      Put(stars, row, {centre[c].x + A * p[i].x, centre[c].y + A * p[i].y, centre[c].z + A * p[i].z},
          {drift[c].x + Spread * v[i].x, drift[c].y + Spread * v[i].y, drift[c].z + Spread * v[i].z});
  }
  stars.lastStar = row - 1;
}

// Two stars on a circular orbit about each other, in a cloud of stars at rest that keeps a
// clearing around them.
void Pair(StarTable& stars) {
  constexpr double D = 20;      // the pair's separation
  constexpr int Cloud = 300;
  constexpr double Radius = 450, Clear = 60;
  // Each pulls the other with 1/D^2 (gravity 1): circular at speed sqrt((D/2) / D^2).
  const double speed = std::sqrt(D / 2 / (D * D));
  Put(stars, 0, {-D / 2, 0, 0}, {0, speed, 0});
  Put(stars, 1, {D / 2, 0, 0}, {0, -speed, 0});
  RandomSource random;
  random.Seed(3);
  int row = 2;
  while (row < 2 + Cloud) {
    const Vec u = InBall(random);
    const Vec p{Radius * u.x, Radius * u.y, Radius * u.z};
    if ((p.x * p.x + p.y * p.y) + p.z * p.z < Clear * Clear) continue;
    Put(stars, row++, p, {0, 0, 0});
  }
  stars.lastStar = row - 1;
}

constexpr Example AllExamples[] = {
    {"disc", "a thin rotating disc", Disc},
    {"collision", "two clusters on a collision course", Collision},
    {"pair", "a close pair among a cloud", Pair},
};

}  // namespace

std::span<const Example> Examples() { return AllExamples; }

std::string ExampleSnapshot(const Example& example) {
  auto stars = std::make_unique<StarTable>();
  stars->texts.Clear();
  example.make(*stars);
  return SnapshotText(*stars);
}

}  // namespace galaxy
