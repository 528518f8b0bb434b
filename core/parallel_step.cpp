#include "core/parallel_step.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

#include "core/gravity.h"

namespace galaxy {

namespace {

// Below this many stars the workers are not woken: bench/'s threshold scenarios show threads
// barely paying at 64 stars (a frame of about 50 us) and clearly at 128.
constexpr int DefaultSerialBelow = 96;

// Tiles a thread may compute ahead of the row above it.
constexpr int LookAhead = 128;

// Polls before a waiting thread yields or sleeps. A thread waits only when its ring is full or its
// row is computed to the end, and then the row above is usually a tile away; when it is not, it
// has most likely been preempted, and the waiting thread is better off giving up the core.
constexpr int SpinPolls = 200;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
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

struct alignas(64) Counter {
  std::atomic<int> value{0};
  std::atomic<int> sleepers{0};  // threads asleep in a wait on value
};

// Waits until a row's counter reaches target, asleep after a short spin. The sleeper count lets
// the publishing thread skip the wake-up call when nobody sleeps on this row, which is nearly
// always: a call into the kernel per tile would cost more than the wait it ends.
void WaitAtLeast(Counter& counter, int target) {
  for (int i = 0; i < SpinPolls; ++i) {
    if (counter.value.load(std::memory_order_acquire) >= target) return;
    CpuRelax();
  }
  counter.sleepers.fetch_add(1, std::memory_order_seq_cst);
  int seen;
  while ((seen = counter.value.load(std::memory_order_seq_cst)) < target)
    counter.value.wait(seen, std::memory_order_acquire);
  counter.sleepers.fetch_sub(1, std::memory_order_relaxed);
}

/// The pulls of one tile, [a * StepBlock + b] for the pair of the a-th star of the row's block
/// and the b-th star of the column's block. Layout: 3 x 16 x 16 x 8 = 6144 bytes.
struct Slot {
  alignas(64) double fx[StepBlock * StepBlock];
  alignas(64) double fy[StepBlock * StepBlock];
  alignas(64) double fz[StepBlock * StepBlock];
  bool applied;  // a lone thread has already put these pulls into the forces
};

/// One thread of the team and its ring of computed, not yet gathered tiles.
/// Layout: LookAhead slots of 6144 bytes (786 KB): a row of a 2000-star galaxy fits whole.
struct Member {
  std::thread thread;
  Counter wake;  // frames this worker has been woken for; it sleeps on this counter
  Slot ring[LookAhead];
  Slot help;  // a tile computed for a row whose own thread is late
  PullTally tally;  // written by this thread only, during frames
};

}  // namespace

/// Everything the team shares: the frame being computed, the counters and the threads.
struct ParallelStep::Team {
  Team();
  ~Team();

  void Worker(Member& self, int index);
  void Wake(int worker);
  void EnsureWorkers(int count);
  void StepStars(StarTable& stars, double gravity, int threads);
  int TeamSize(int stars, int threads) const;
  void RunRows(Member& self);
  void StepRow(int row, Member& self);
  void ComputeTile(int row, int col, Slot& slot, bool add, Member& self);
  bool GatherTile(int row, int col, const Slot& slot);
  void WaitOrHelp(int row, int target, Member& self);

  int serialBelow = DefaultSerialBelow;
  std::chrono::microseconds helpAfter{200};  // 20 tiles' time: far beyond the usual lag
  PairKernel kernel = PairKernel::Auto;
  TilePullsFunction tilePulls = TilePullsOf(PairKernel::Auto);

  // The frame being computed: written by the calling thread before it wakes the workers.
  StarTable* table = nullptr;
  double frameGravity = 0;
  int lastRow = -1;  // last live row
  int rows = 0;     // tile rows (blocks) of this frame
  int helpers = 0;  // workers taking part in this frame

  // Layout: one 64-byte line per counter, so that a thread polling one row's progress never
  // shares a line with another row being written. progress[I] = J + 1 once tile (I, J) is done
  // (I before the first); StarCapacity / StepBlock + 1 entries each, allocated once.
  std::unique_ptr<Counter[]> progress;
  std::unique_ptr<Counter[]> locks;  // per row: held while one of its tiles is being gathered
  Counter nextRow;  // the next tile row that nobody has taken yet
  Counter busy;     // workers that have not yet finished the current frame
  std::atomic<bool> stop{false};

  // members[0] is the calling thread (it has no std::thread); worker k is members[k + 1]. The
  // array never moves, so a worker may read its neighbours' entries while it wakes them.
  std::unique_ptr<std::unique_ptr<Member>[]> members;
  int workers = 0;
};

ParallelStep::Team::Team()
    : progress(std::make_unique<Counter[]>(StarCapacity / StepBlock + 1)),
      locks(std::make_unique<Counter[]>(StarCapacity / StepBlock + 1)),
      members(std::make_unique<std::unique_ptr<Member>[]>(MaxStepThreads)) {
  members[0] = std::make_unique<Member>();
}

ParallelStep::Team::~Team() {
  stop.store(true, std::memory_order_relaxed);
  for (int k = 0; k < workers; ++k) Wake(k);
  for (int k = 0; k < workers; ++k) members[k + 1]->thread.join();
}

ParallelStep::ParallelStep() : team_(std::make_unique<Team>()) {}
ParallelStep::~ParallelStep() = default;

void ParallelStep::StepStars(StarTable& stars, double gravity, int threads) {
  team_->StepStars(stars, gravity, threads);
}
void ParallelStep::SetKernel(PairKernel kernel) {
  team_->kernel = kernel;
  team_->tilePulls = TilePullsOf(kernel);
}
PairKernel ParallelStep::Kernel() const { return team_->kernel; }
void ParallelStep::SetSerialBelow(int stars) { team_->serialBelow = stars; }
int ParallelStep::SerialBelow() const { return team_->serialBelow; }
void ParallelStep::SetHelpAfter(std::chrono::microseconds wait) { team_->helpAfter = wait; }
int ParallelStep::TeamSize(int stars, int threads) const { return team_->TeamSize(stars, threads); }

PullTally ParallelStep::Tally() const {
  PullTally sum;
  for (int k = 0; k <= team_->workers; ++k) sum += team_->members[k]->tally;
  return sum;
}
void ParallelStep::ResetTally() {
  for (int k = 0; k <= team_->workers; ++k) team_->members[k]->tally = PullTally{};
}

int ParallelStep::Cores() {
#if defined(__linux__)
  // The cores this process may run on (taskset, a container's cpuset), not all the machine has:
  // a team larger than that only takes turns on the same cores.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return std::max(CPU_COUNT(&allowed), 1);
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int>(n);
}

int ParallelStep::Team::TeamSize(int stars, int threads) const {
  if (stars < serialBelow) return 1;
  int team = threads <= 0 ? Cores() : threads;
  const int tileRows = (stars + StepBlock - 1) / StepBlock;
  team = std::min({team, MaxStepThreads, tileRows});
  return std::max(team, 1);
}

void ParallelStep::Team::EnsureWorkers(int count) {
  for (; workers < count; ++workers) {
    const int k = workers;
    members[k + 1] = std::make_unique<Member>();
    members[k + 1]->thread = std::thread([this, k] { Worker(*members[k + 1], k); });
  }
}

void ParallelStep::Team::Wake(int worker) {
  std::atomic<int>& wake = members[worker + 1]->wake.value;
  wake.fetch_add(1, std::memory_order_release);
  wake.notify_one();
}

void ParallelStep::Team::Worker(Member& self, int index) {
  int seen = 0;
  for (;;) {
    int now;
    while ((now = self.wake.value.load(std::memory_order_acquire)) == seen)
      self.wake.value.wait(seen, std::memory_order_acquire);
    seen = now;
    if (stop.load(std::memory_order_relaxed)) return;
    // The calling thread wakes only the first worker, which wakes the rest, so that the calling
    // thread starts on its own rows after a single wake-up call.
    if (index == 0)
      for (int k = 1; k < helpers; ++k) Wake(k);
    RunRows(self);
    if (busy.value.fetch_sub(1, std::memory_order_acq_rel) == 1) busy.value.notify_all();
  }
}

void ParallelStep::Team::StepStars(StarTable& stars, double gravity, int threads) {
  const int last = LastRow(stars.lastStar);
  const int team = TeamSize(last + 1, threads);
  table = &stars;
  frameGravity = gravity;
  lastRow = last;
  rows = (last + StepBlock) / StepBlock;
  // A row's counter is the next of its tiles to gather; its first is the diagonal one.
  for (int r = 0; r < rows; ++r) progress[r].value.store(r, std::memory_order_relaxed);
  nextRow.value.store(0, std::memory_order_relaxed);
  helpers = team - 1;
  EnsureWorkers(helpers);
  busy.value.store(helpers, std::memory_order_relaxed);
  if (helpers > 0) Wake(0);

  RunRows(*members[0]);

  if (helpers > 0) WaitZero(busy.value);

  // Positions move only now, so that no tile, not even a helper's late duplicate, ever reads a
  // moved star.
  IntegrateStars(stars, gravity);
}

void ParallelStep::Team::RunRows(Member& self) {
  for (;;) {
    // Rows are taken in order, so row I - 1 is always under way when row I starts waiting on it.
    const int row = nextRow.value.fetch_add(1, std::memory_order_relaxed);
    if (row >= rows) return;
    StepRow(row, self);
  }
}

void ParallelStep::Team::ComputeTile(int row, int col, Slot& slot, bool add, Member& self) {
  StarTable& st = *table;
  const double* x = st.cols[col::X].data();
  const double* y = st.cols[col::Y].data();
  const double* z = st.cols[col::Z].data();
  const int lo = row * StepBlock;
  const int n = std::min(StepBlock, lastRow + 1 - lo);
  const int clo = col * StepBlock;
  const int m = std::min(StepBlock, lastRow + 1 - clo);
  slot.applied = add;
  // Without `add` other threads may still be writing these forces: do not even read them. A
  // lone thread applies only tiles right of the diagonal, just before it would gather them: each
  // row star adds its pulls in ascending order of the partner, each column star subtracts them in
  // ascending order of the partner, as the plain loop has them.
  PullTile tile{x + lo, y + lo, z + lo, n, x + clo, y + clo, z + clo, m, col == row, frameGravity,
                slot.fx, slot.fy, slot.fz, StepBlock};
  if (add) {
    double* fxs = st.cols[col::FX].data();
    double* fys = st.cols[col::FY].data();
    double* fzs = st.cols[col::FZ].data();
    if (row == 0)  // the first tile to touch block col: the clear phase of the plain loop
      for (int b = 0; b < m; ++b) fxs[clo + b] = fys[clo + b] = fzs[clo + b] = 0;
    tile.rowFx = fxs + lo;
    tile.rowFy = fys + lo;
    tile.rowFz = fzs + lo;
    tile.colFx = fxs + clo;
    tile.colFy = fys + clo;
    tile.colFz = fzs + clo;
  }
  tilePulls(tile, self.tally);
}

bool ParallelStep::Team::GatherTile(int row, int col, const Slot& slot) {
  std::atomic<int>& lock = locks[row].value;
  for (int spins = 0; lock.exchange(1, std::memory_order_acquire) != 0; ++spins) {
    // Held for one tile's additions only; a holder that keeps it longer has been preempted.
    if (spins < SpinPolls) CpuRelax();
    else std::this_thread::yield();
  }
  std::atomic<int>& mine = progress[row].value;
  const bool first = mine.load(std::memory_order_relaxed) == col;
  if (first && !slot.applied) {
    StarTable& st = *table;
    double* fxs = st.cols[col::FX].data();
    double* fys = st.cols[col::FY].data();
    double* fzs = st.cols[col::FZ].data();
    const double* bx = slot.fx;
    const double* by = slot.fy;
    const double* bz = slot.fz;
    const int lo = row * StepBlock;
    const int n = std::min(StepBlock, lastRow + 1 - lo);
    const int clo = col * StepBlock;
    const int m = std::min(StepBlock, lastRow + 1 - clo);
    if (row == 0)  // the first tile to touch block col: the clear phase of the plain loop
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
    } else {
      // Each loop nest keeps sixteen sums going at once (one per star, each still taken in
      // ascending order of the partner), instead of waiting on one sum after another.
      double sx[StepBlock], sy[StepBlock], sz[StepBlock];
      for (int a = 0; a < n; ++a) sx[a] = fxs[lo + a], sy[a] = fys[lo + a], sz[a] = fzs[lo + a];
      for (int b = 0; b < m; ++b)
        for (int a = 0; a < n; ++a) {
          const int t = a * StepBlock + b;
          sx[a] += bx[t];
          sy[a] += by[t];
          sz[a] += bz[t];
        }
      for (int a = 0; a < n; ++a) fxs[lo + a] = sx[a], fys[lo + a] = sy[a], fzs[lo + a] = sz[a];
      for (int b = 0; b < m; ++b)
        sx[b] = fxs[clo + b], sy[b] = fys[clo + b], sz[b] = fzs[clo + b];
      for (int a = 0; a < n; ++a)
        for (int b = 0; b < m; ++b) {
          const int t = a * StepBlock + b;
          sx[b] -= bx[t];
          sy[b] -= by[t];
          sz[b] -= bz[t];
        }
      for (int b = 0; b < m; ++b)
        fxs[clo + b] = sx[b], fys[clo + b] = sy[b], fzs[clo + b] = sz[b];
    }
  }
  if (first) mine.store(col + 1, std::memory_order_seq_cst);
  lock.store(0, std::memory_order_release);
  if (first && progress[row].sleepers.load(std::memory_order_seq_cst) > 0) mine.notify_all();
  return first;
}

void ParallelStep::Team::StepRow(int row, Member& self) {
  std::atomic<int>* above = row > 0 ? &progress[row - 1].value : nullptr;
  std::atomic<int>& mine = progress[row].value;
  // Gather whenever row - 1 allows, so that the rows below are held up as little as possible;
  // otherwise compute ahead into the ring. An emptied ring starts again at its first slot, which
  // keeps the usual one-tile-ahead walk within a few kilobytes of cache. A lone thread adds each
  // tile to its row as it computes it; with helpers about, every force is written under the
  // row's lock instead.
  int computed = row, gathered = row, first = 0;
  for (;;) {
    const int done = mine.load(std::memory_order_acquire);
    if (done > gathered) {  // a helper gathered some of this row's tiles: drop those
      first = (first + std::min(done, computed) - gathered) % LookAhead;
      gathered = done;
      if (computed <= gathered) computed = gathered, first = 0;
    }
    if (gathered >= rows) return;
    const int ahead = computed - gathered;
    if (ahead > 0 && (!above || above->load(std::memory_order_acquire) > gathered)) {
      GatherTile(row, gathered, self.ring[first]);
      ++gathered;
      first = ahead == 1 ? 0 : (first + 1) % LookAhead;
    } else if (computed < rows && ahead < LookAhead) {
      ComputeTile(row, computed, self.ring[(first + ahead) % LookAhead],
                  helpers == 0 && ahead == 0 && gathered > row, self);
      ++computed;
    } else {
      WaitOrHelp(row - 1, gathered + 1, self);
    }
  }
}

void ParallelStep::Team::WaitOrHelp(int row, int target, Member& self) {
  std::atomic<int>& moving = progress[row].value;
  // Rows usually trail each other by a tile or two, so short waits are normal. Only a row that
  // makes no progress at all for helpAfter has lost its thread (preempted on a busy machine).
  using Clock = std::chrono::steady_clock;
  int last = moving.load(std::memory_order_acquire);
  auto deadline = Clock::now() + helpAfter;
  for (;;) {
    int now = last;
    for (int i = 0; i < SpinPolls && now < target; ++i) {
      CpuRelax();
      now = moving.load(std::memory_order_acquire);
    }
    if (now >= target) return;
    if (now != last) {  // moving: its thread is alive
      last = now;
      deadline = Clock::now() + helpAfter;
      continue;
    }
    if (Clock::now() < deadline) {
      std::this_thread::yield();  // perhaps to that very thread, if it waits for this core
      continue;
    }
    // Stalled: compute and gather its next tile here. The pulls are the same whoever computes
    // them, and the row's lock lets exactly one thread gather each tile.
    if (row > 0 && progress[row - 1].value.load(std::memory_order_acquire) <= now) break;
    ComputeTile(row, now, self.help, false, self);
    GatherTile(row, now, self.help);
  }
  // The row above that one is behind too: it is not row `row`'s thread that is late.
  WaitAtLeast(progress[row], target);
}

}  // namespace galaxy
