#include "record/figures.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "core/numtext.h"

namespace galaxy {
namespace {

// Neumaier's compensated sum: the rounding of each addition is carried along and added back at
// the end. Momentum moves only by rounding, so a plain sum would mostly measure itself.
class Sum {
 public:
  void Add(double x) {
    const double t = s_ + x;
    if (std::fabs(s_) >= std::fabs(x))
      c_ += (s_ - t) + x;
    else
      c_ += (x - t) + s_;
    s_ = t;
  }
  // Once the sum is infinite or NaN the compensation means nothing.
  double Value() const { return std::isfinite(s_) ? s_ + c_ : s_; }

 private:
  double s_ = 0, c_ = 0;
};

std::string IntText(long long v) {
  char buf[24];
  return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

}  // namespace

FrameFigures MeasureFrame(const StarTable& stars, const RunState& run) {
  FrameFigures f;
  f.frame = run.FrameNo.value_or(0);
  f.hours = run.Hours;
  const int last = LastRow(stars.lastStar);
  f.stars = last + 1;

  const double* x = stars.cols[col::X].data();
  const double* y = stars.cols[col::Y].data();
  const double* z = stars.cols[col::Z].data();
  const double* vx = stars.cols[col::VX].data();
  const double* vy = stars.cols[col::VY].data();
  const double* vz = stars.cols[col::VZ].data();
  Sum px, py, pz, cx, cy, cz, squares;
  double most = 0;  // the largest squared speed; a NaN, once met, stays
  for (int i = 0; i <= last; ++i) {
    px.Add(vx[i]);
    py.Add(vy[i]);
    pz.Add(vz[i]);
    cx.Add(x[i]);
    cy.Add(y[i]);
    cz.Add(z[i]);
    const double sq = (vx[i] * vx[i] + vy[i] * vy[i]) + vz[i] * vz[i];
    squares.Add(sq);
    if (sq > most || std::isnan(sq)) most = sq;
  }
  f.px = px.Value();
  f.py = py.Value();
  f.pz = pz.Value();
  const double n = f.stars;
  const double none = std::numeric_limits<double>::quiet_NaN();
  f.cx = f.stars ? cx.Value() / n : none;
  f.cy = f.stars ? cy.Value() / n : none;
  f.cz = f.stars ? cz.Value() / n : none;
  f.kinetic = 0.5 * squares.Value();
  f.vmax = std::sqrt(most);
  return f;
}

std::string FiguresRow(const FrameFigures& f, double seconds) {
  std::string row = IntText(f.frame);
  row += ',';
  row += IntText(f.stars);
  for (double v : {f.hours, f.px, f.py, f.pz, f.cx, f.cy, f.cz, f.kinetic, f.vmax, seconds}) {
    row += ',';
    row += NumTextExact(v);
  }
  row += "\r\n";
  return row;
}

Result<> FiguresCsv::Open(const std::string& name, PipePolicy pipes) {
  if (const Result<> opened = file_.Open(name, false, pipes); !opened.ok())
    return NotWritten("Cannot create the figures file \"" + name + "\": " +
                      opened.First().message + ".");
  return Write(FiguresHeader);
}

Result<> FiguresCsv::Continue(const std::string& name, PipePolicy pipes) {
  if (const Result<> opened = file_.Open(name, true, pipes); !opened.ok())
    return NotWritten("Cannot continue the figures file \"" + name + "\": " +
                      opened.First().message + ".");
  return {};
}

Result<> FiguresCsv::Write(const FrameFigures& figures, double seconds) {
  return Write(FiguresRow(figures, seconds));
}

Result<> FiguresCsv::Write(std::string_view line) {
  const std::string name = file_.Name();
  if (const Result<> written = file_.WriteLine(line); !written.ok()) {
    Problem p = NotWritten("Cannot write to the figures file \"" + name + "\": " + written.First().message + ".");
    p.error = written.First().error;
    p.file = name;
    return p;
  }
  return {};
}

}  // namespace galaxy
