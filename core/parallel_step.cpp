#include "core/parallel_step.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include "core/gravity.h"

namespace galaxy {

namespace {

// Below this many stars the workers are not woken: bench/'s threshold scenarios show threads
// barely paying at 64 stars (a frame of about 50 us) and clearly at 128.
constexpr int DefaultSerialBelow = 96;

// Tiles a thread may compute ahead of the row above it.
constexpr int LookAhead = 128;

// Polls before a waiting thread goes to sleep. A thread waits only when its ring is full, that
// is when the row above is far behind (most often preempted): better to give up the core then.
constexpr int SpinPolls = 200;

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

/// The pulls of one tile, [a * StepBlock + b] for the pair of the a-th star of the row's block
/// and the b-th star of the column's block. Layout: 3 x 16 x 16 x 8 = 6144 bytes.
struct ParallelStep::Slot {
  alignas(64) double fx[StepBlock * StepBlock];
  alignas(64) double fy[StepBlock * StepBlock];
  alignas(64) double fz[StepBlock * StepBlock];
  bool added;  // the row's stars have already added these pulls
};

/// One thread of the team and its ring of computed, not yet gathered tiles.
/// Layout: LookAhead slots of 6144 bytes (786 KB): a row of a 2000-star galaxy fits whole.
struct ParallelStep::Member {
  std::thread thread;
  Counter wake;  // frames this worker has been woken for; it sleeps on this counter
  Slot ring[LookAhead];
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
  const double g = gravity_;
  const int lo = row * StepBlock;
  const int n = std::min(StepBlock, last_ + 1 - lo);
  std::atomic<int>* above = row > 0 ? &progress_[row - 1].value : nullptr;
  std::atomic<int>& mine = progress_[row].value;
  auto width = [&](int col) { return std::min(StepBlock, last_ + 1 - col * StepBlock); };

  // The pulls of tile (row, col) into a slot; no force is touched, so this never waits. With
  // `add` (every earlier tile of the row is gathered) this block's stars also add their pulls at
  // once, as the plain loop does, which saves the gathering a pass over the slot.
  auto compute = [&](int col, Slot& slot, bool add) {
    const int clo = col * StepBlock;
    const int m = width(col);
    slot.added = add;
    for (int a = 0; a < n; ++a) {
      const int i = lo + a;
      const double xi = x[i], yi = y[i], zi = z[i];
      // Until the row's first tile is gathered, rows above may still be writing these forces.
      double sx = add ? fxs[i] : 0, sy = add ? fys[i] : 0, sz = add ? fzs[i] : 0;
      for (int b = col == row ? a + 1 : 0; b < m; ++b) {
        const int j = clo + b, t = a * StepBlock + b;
        double fx, fy, fz;
        Pull(xi, yi, zi, x[j], y[j], z[j], g, fx, fy, fz);
        slot.fx[t] = fx;
        slot.fy[t] = fy;
        slot.fz[t] = fz;
        sx += fx;
        sy += fy;
        sz += fz;
      }
      if (add) {
        fxs[i] = sx;
        fys[i] = sy;
        fzs[i] = sz;
      }
    }
  };

  // Gathers tile (row, col) into the forces once row - 1 has finished with block col: each
  // star's sum then continues exactly where the plain loop would be at this point.
  auto accumulate = [&](int col, const Slot& slot) {
    const double* bx = slot.fx;
    const double* by = slot.fy;
    const double* bz = slot.fz;
    const int clo = col * StepBlock;
    const int m = width(col);
    if (!above)
      for (int b = 0; b < m; ++b) fxs[clo + b] = fys[clo + b] = fzs[clo + b] = 0;
    if (col == row) {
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
      return;
    }
    for (int a = 0; a < n && !slot.added; ++a) {
      const int i = lo + a;
      double sx = fxs[i], sy = fys[i], sz = fzs[i];
      for (int b = 0; b < m; ++b) {
        const int t = a * StepBlock + b;
        sx += bx[t];
        sy += by[t];
        sz += bz[t];
      }
      fxs[i] = sx;
      fys[i] = sy;
      fzs[i] = sz;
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
  };

  // Gather whenever row - 1 allows, so that the rows below are held up as little as possible;
  // otherwise compute ahead into the ring, so that a late or preempted row above costs this
  // thread nothing until the ring is full. An emptied ring starts again at its first slot, which
  // keeps the usual one-tile-ahead walk within a few kilobytes of cache.
  int computed = row, gathered = row, first = 0;
  while (gathered < rows_) {
    const int ahead = computed - gathered;
    if (ahead > 0 && (!above || above->load(std::memory_order_acquire) > gathered)) {
      accumulate(gathered, self.ring[first]);
      ++gathered;
      first = ahead == 1 ? 0 : (first + 1) % LookAhead;
      mine.store(gathered, std::memory_order_release);
      mine.notify_all();
    } else if (computed < rows_ && ahead < LookAhead) {
      compute(computed, self.ring[(first + ahead) % LookAhead], ahead == 0 && gathered > row);
      ++computed;
    } else {
      WaitAtLeast(*above, gathered + 1);
    }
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
