#include "core/parallel_step.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/gravity.h"

namespace galaxy {

namespace {

// Below this many stars the workers are not woken (see bench/: at about this size a frame is
// too short for the wake-up to pay).
constexpr int DefaultSerialBelow = 160;

// Polls before a waiting thread goes to sleep. Waits inside a frame last about one tile's
// subtractions, far less than a sleep and wake-up costs.
constexpr int SpinPolls = 2000;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

void WaitAtLeast(std::atomic<int>& counter, int target) {
  for (int i = 0; i < SpinPolls; ++i) {
    if (counter.load(std::memory_order_acquire) >= target) return;
    CpuRelax();
  }
  int seen;
  while ((seen = counter.load(std::memory_order_acquire)) < target)
    counter.wait(seen, std::memory_order_acquire);
}

void WaitZero(std::atomic<int>& counter) {
  for (int i = 0; i < SpinPolls; ++i) {
    if (counter.load(std::memory_order_acquire) == 0) return;
    CpuRelax();
  }
  int seen;
  while ((seen = counter.load(std::memory_order_acquire)) != 0)
    counter.wait(seen, std::memory_order_acquire);
}

// The pull on the first star of a pair, with the very operations and order of the plain loop
// (gravity.cpp); the second star receives the opposite.
inline void Pull(double xi, double yi, double zi, double xj, double yj, double zj, double gravity,
                 double& fxOut, double& fyOut, double& fzOut) {
  double dx = xi - xj;
  if (dx == 0) dx = ZeroDxSubstitute;
  const double dy = yi - yj;
  const double dz = zi - zj;
  const double s = gravity / ((dx * dx + dy * dy) + dz * dz);
  double fx = std::cos(std::atan(dy / dx)) * s;
  double fy = std::fabs((dy * fx) / dx);
  double fz = std::fabs((dz * fx) / dx);
  if (dz > 0) fz = -fz;
  if (dy > 0) fy = -fy;
  if (dx > 0) fx = -fx;
  fxOut = fx;
  fyOut = fy;
  fzOut = fz;
}

}  // namespace

/// One thread of the team and its scratch.
/// Layout: the three pull buffers hold one tile, [a * StepBlock + b] for the pair of the a-th star
/// of the row's block and the b-th star of the column's block; 3 x 16 x 16 x 8 = 6144 bytes, so a
/// tile's pulls stay in the first-level cache between computing and subtracting them.
struct ParallelStep::Member {
  std::thread thread;
  Counter wake;  // frames this worker has been woken for; it sleeps on this counter
  alignas(64) double fx[StepBlock * StepBlock];
  alignas(64) double fy[StepBlock * StepBlock];
  alignas(64) double fz[StepBlock * StepBlock];
};

ParallelStep::ParallelStep()
    : serialBelow_(DefaultSerialBelow),
      progress_(std::make_unique<Counter[]>(StarCapacity / StepBlock + 1)),
      members_(std::make_unique<std::unique_ptr<Member>[]>(MaxStepThreads)) {
  members_[0] = std::make_unique<Member>();
}

ParallelStep::~ParallelStep() {
  stop_.store(true, std::memory_order_relaxed);
  for (int k = 0; k < workers_; ++k) Wake(k);
  for (int k = 0; k < workers_; ++k) members_[k + 1]->thread.join();
}

int ParallelStep::Cores() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

int ParallelStep::TeamSize(int stars, int threads) const {
  if (stars < serialBelow_) return 1;
  int team = threads <= 0 ? Cores() : threads;
  const int rows = (stars + StepBlock - 1) / StepBlock;
  team = std::min({team, MaxStepThreads, rows});
  return std::max(team, 1);
}

void ParallelStep::EnsureWorkers(int count) {
  for (; workers_ < count; ++workers_) {
    const int k = workers_;
    members_[k + 1] = std::make_unique<Member>();
    members_[k + 1]->thread = std::thread([this, k] { Worker(*members_[k + 1], k); });
  }
}

void ParallelStep::Wake(int worker) {
  std::atomic<int>& wake = members_[worker + 1]->wake.value;
  wake.fetch_add(1, std::memory_order_release);
  wake.notify_one();
}

void ParallelStep::Worker(Member& self, int index) {
  int seen = 0;
  for (;;) {
    int now;
    while ((now = self.wake.value.load(std::memory_order_acquire)) == seen)
      self.wake.value.wait(seen, std::memory_order_acquire);
    seen = now;
    if (stop_.load(std::memory_order_relaxed)) return;
    // The calling thread wakes only the first worker, which wakes the rest, so that the calling
    // thread starts on its own rows after a single wake-up call.
    if (index == 0)
      for (int k = 1; k < helpers_; ++k) Wake(k);
    RunRows(self);
    if (busy_.value.fetch_sub(1, std::memory_order_acq_rel) == 1) busy_.value.notify_all();
  }
}

void ParallelStep::StepStars(StarTable& stars, double gravity, int threads) {
  const int last = LastRow(stars.lastStar);
  const int team = TeamSize(last + 1, threads);
  stars_ = &stars;
  gravity_ = gravity;
  last_ = last;
  rows_ = (last + StepBlock) / StepBlock;
  for (int r = 0; r < rows_; ++r) progress_[r].value.store(0, std::memory_order_relaxed);
  nextRow_.value.store(0, std::memory_order_relaxed);
  helpers_ = team - 1;
  EnsureWorkers(helpers_);
  busy_.value.store(helpers_, std::memory_order_relaxed);
  if (helpers_ > 0) Wake(0);

  RunRows(*members_[0]);

  if (helpers_ > 0) WaitZero(busy_.value);
  // The integration has assigned every live cell: texts read from a snapshot no longer apply.
  stars.texts.Clear();
}

void ParallelStep::RunRows(Member& self) {
  for (;;) {
    // Rows are taken in order, so row I - 1 is always under way when row I starts waiting on it.
    const int row = nextRow_.value.fetch_add(1, std::memory_order_relaxed);
    if (row >= rows_) return;
    StepRow(row, self);
  }
}

void ParallelStep::StepRow(int row, Member& self) {
  StarTable& st = *stars_;
  const double* x = st.cols[X].data();
  const double* y = st.cols[Y].data();
  const double* z = st.cols[Z].data();
  double* fxs = st.cols[FX].data();
  double* fys = st.cols[FY].data();
  double* fzs = st.cols[FZ].data();
  double* bx = self.fx;
  double* by = self.fy;
  double* bz = self.fz;
  const double g = gravity_;
  const int lo = row * StepBlock;
  const int n = std::min(StepBlock, last_ + 1 - lo);
  std::atomic<int>* above = row > 0 ? &progress_[row - 1].value : nullptr;
  std::atomic<int>& mine = progress_[row].value;

  // Tile (I, I): the pairs within the block, pulls first, then accumulated in the plain loop's
  // order once every lower block has subtracted from this one.
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      const int i = lo + a, j = lo + b;
      Pull(x[i], y[i], z[i], x[j], y[j], z[j], g, bx[a * StepBlock + b], by[a * StepBlock + b],
           bz[a * StepBlock + b]);
    }
  if (above) {
    WaitAtLeast(*above, row + 1);
  } else {
    for (int a = 0; a < n; ++a) fxs[lo + a] = fys[lo + a] = fzs[lo + a] = 0;
  }
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      const int i = lo + a, j = lo + b, t = a * StepBlock + b;
      fxs[i] += bx[t];
      fys[i] += by[t];
      fzs[i] += bz[t];
      fxs[j] -= bx[t];
      fys[j] -= by[t];
      fzs[j] -= bz[t];
    }
  mine.store(row + 1, std::memory_order_release);
  mine.notify_all();

  // Tiles (I, J), J > I: this block's stars add their pulls at once (nobody else touches this
  // block any more); block J subtracts them after row I - 1 has finished with it.
  for (int col = row + 1; col < rows_; ++col) {
    const int clo = col * StepBlock;
    const int m = std::min(StepBlock, last_ + 1 - clo);
    for (int a = 0; a < n; ++a) {
      const int i = lo + a;
      const double xi = x[i], yi = y[i], zi = z[i];
      double sx = fxs[i], sy = fys[i], sz = fzs[i];
      for (int b = 0; b < m; ++b) {
        const int j = clo + b, t = a * StepBlock + b;
        Pull(xi, yi, zi, x[j], y[j], z[j], g, bx[t], by[t], bz[t]);
        sx += bx[t];
        sy += by[t];
        sz += bz[t];
      }
      fxs[i] = sx;
      fys[i] = sy;
      fzs[i] = sz;
    }
    if (above) {
      WaitAtLeast(*above, col + 1);
    } else {
      for (int b = 0; b < m; ++b) fxs[clo + b] = fys[clo + b] = fzs[clo + b] = 0;
    }
    for (int b = 0; b < m; ++b) {
      const int j = clo + b;
      double sx = fxs[j], sy = fys[j], sz = fzs[j];
      for (int a = 0; a < n; ++a) {
        const int t = a * StepBlock + b;
        sx -= bx[t];
        sy -= by[t];
        sz -= bz[t];
      }
      fxs[j] = sx;
      fys[j] = sy;
      fzs[j] = sz;
    }
    mine.store(col + 1, std::memory_order_release);
    mine.notify_all();
  }

  // Every tile that reads this block's positions or forces is done: move its stars.
  double* xs = st.cols[X].data();
  double* ys = st.cols[Y].data();
  double* zs = st.cols[Z].data();
  double* vx = st.cols[VX].data();
  double* vy = st.cols[VY].data();
  double* vz = st.cols[VZ].data();
  for (int i = lo; i < lo + n; ++i) {
    vx[i] = vx[i] + g * fxs[i];
    xs[i] = xs[i] + vx[i];
    vy[i] = vy[i] + g * fys[i];
    ys[i] = ys[i] + vy[i];
    vz[i] = vz[i] + g * fzs[i];
    zs[i] = zs[i] + vz[i];
  }
}

}  // namespace galaxy
