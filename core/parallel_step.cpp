#include "core/parallel_step.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <new>
#include <thread>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

#include "core/gravity.h"
#include "core/machine.h"
#include "core/team_fit.h"

namespace galaxy {

namespace {

// Below this many stars the workers are not woken: bench/'s threshold scenarios show threads
// barely paying at 64 stars (a frame of about 50 us) and clearly at 128.
constexpr int DefaultSerialBelow = 96;

// Tiles a thread may hold computed but not yet gathered, over all the rows it has taken.
constexpr int LookAhead = 128;

// Tiles a thread may hold that it took from the end of another thread's row (Team::Steal), and
// the fewest it takes: fewer would cost more in claiming and in duplicated tiles than they save.
constexpr int StealSlots = 32;
constexpr int DefaultStealAtLeast = 4;

// Polls before a waiting thread yields. A thread waits only when it has nothing left to compute,
// and then the row above is usually a tile away; when it is not, it has most likely been
// preempted, and the waiting thread is better off giving up the core.
constexpr int SpinPolls = 200;

// How long a thread polls a row's counter before it sleeps on it, in WaitAtLeast: about as long as
// SpinPolls pauses.
constexpr std::chrono::microseconds RowSpin{5};

// How long a thread keeps polling before it sleeps when it waits for the next frame or for the
// others to finish this one: a tenth of the last frame, at most SpinBeforeSleep. Frames that
// follow each other closely (batch mode, a galaxy slower than the timer) then start without a
// wake-up call, which on a virtual machine costs tens of microseconds before the woken thread
// runs, now and then milliseconds; and polling never takes more than a tenth of the team's time.
constexpr std::chrono::microseconds SpinBeforeSleep{200};
constexpr int SpinShare = 10;

// The fewest pairs a fitted team gives each thread: below that a thread's wake-up and its share
// of the frame's hand-offs cost more than its pairs. bench/'s threshold rows: at 256 stars (32640
// pairs) four threads were fastest, at 512 more than four.
constexpr long long MinPairsPerThread = 8000;

// How often "every core" looks at the affinity mask and the CPU quota again.
constexpr std::chrono::seconds CoresFor{1};

// The team is fitted to a loaded machine from its threads' waits for their cores (TeamFit);
// reading a thread's delay costs it under a microsecond a frame. One thread that waited for its
// core for this share of a frame of LongFrameNs or more holds up the rows below its own for that
// long, whatever the others did: on this machine one core taken by another program made a
// 15-thread frame at 10000 stars take 40 to 44 ms where 12 threads took 33, and the team's summed
// waits (half a core) stayed below what TeamFit asks of every four threads. Frames
// that short that one time slice is a good part of them are left to the sum.
constexpr double OneThreadLost = 0.25;
constexpr long long LongFrameNs = 5'000'000;

// A wake-up from sleep waits for its core: on a virtual machine tens of microseconds even on an
// idle one. That much is the price of sleeping, which polling avoids, not a core that other work
// holds; only the wait beyond it is counted as one (Team::Worker).
constexpr long long WakeAllowanceNs = 100'000;

// A worker that waited for its core for more than this share of the last frame sleeps at once
// after it instead of polling for the next: its core is wanted by other work, and polling would
// take it from whoever is late.
constexpr int TakenShare = 10;

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

struct alignas(64) Counter {
  std::atomic<int> value{0};
  std::atomic<int> sleepers{0};  // threads asleep in a wait on value
};

// Who computes which tiles of a row: its own thread those before `end`, the threads that took
// the rest from it those from `end` on (Team::Steal); `at` is the next tile its own thread
// computes. Written by one thread, read by others only to decide who computes a tile, never what
// is gathered: a tile that two threads compute is gathered once, under the row's lock
// (GatherTile), so a stale look costs a duplicated tile, not bits.
struct alignas(64) RowClaim {
  std::atomic<int> end{0};
  std::atomic<int> at{0};
};

// Waits until done(counter's value) holds, polling for up to `spin` first, and returns that value.
// The sleeper count lets the thread that changes the value skip the wake-up call when nobody
// sleeps (Notify), which is nearly always: a call into the kernel per tile would cost more than
// the wait it ends. The sleeper's count and its second look at the value, and the changer's new
// value and its look at the count, are seq_cst: in their single order either the sleeper sees the
// new value or the changer sees the sleeper.
template <class Done>
int Await(Counter& counter, std::chrono::microseconds spin, Done done, bool* slept = nullptr) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + spin;
  for (int i = 1;; ++i) {
    const int now = counter.value.load(std::memory_order_acquire);
    if (done(now)) return now;
    CpuRelax();
    if (i % 64 == 0 && Clock::now() >= until) break;
  }
  if (slept) *slept = true;
  counter.sleepers.fetch_add(1, std::memory_order_seq_cst);
  int seen;
  while (!done(seen = counter.value.load(std::memory_order_seq_cst)))
    counter.value.wait(seen, std::memory_order_acquire);
  counter.sleepers.fetch_sub(1, std::memory_order_relaxed);
  return seen;
}

// Wakes whoever sleeps on the counter, after its value has changed (by a seq_cst store or
// read-modify-write).
void Notify(Counter& counter) {
  if (counter.sleepers.load(std::memory_order_seq_cst) > 0) counter.value.notify_all();
}

// Waits until a row's counter reaches target, asleep after a short spin.
void WaitAtLeast(Counter& counter, int target) {
  Await(counter, RowSpin, [target](int now) { return now >= target; });
}

// How long the calling thread has been runnable without a core so far (its run queue delay, in
// /proc/thread-self/schedstat: "time on a core, time waiting for one, time slices"), in
// nanoseconds, or -1 where the system does not tell. `fd` caches the open file for `tid`.
long long RunDelay(int& fd, long& tid) {
#if defined(__linux__)
  const long self = gettid();
  if (fd < 0 || tid != self) {
    if (fd >= 0) close(fd);
    fd = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    tid = self;
    if (fd < 0) return -1;
  }
  char text[96];
  const ssize_t n = pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return -1;
  const char* p = text;
  const char* end = text + n;
  while (p < end && *p != ' ') ++p;  // time on a core
  long long delay = 0;
  bool digits = false;
  for (++p; p < end && *p >= '0' && *p <= '9'; ++p) delay = delay * 10 + (*p - '0'), digits = true;
  return digits ? delay : -1;
#else
  (void)fd, (void)tid;
  return -1;
#endif
}

/// The pulls of tile (row, col), [a * StepBlock + b] for the pair of the a-th star of the row's
/// block and the b-th star of the column's block. Layout: 3 x 16 x 16 x 8 = 6144 bytes. Nothing
/// is written to a slot before a tile is computed into it (row and col too are set then), so
/// that the pages of ring slots never used are never touched.
struct Slot {
  alignas(64) double fx[StepBlock * StepBlock];
  alignas(64) double fy[StepBlock * StepBlock];
  alignas(64) double fz[StepBlock * StepBlock];
  int row;
  int col;
};

/// One thread of the team and its ring of computed, not yet gathered tiles.
/// Layout: LookAhead + StealSlots + 3 slots of 6144 bytes and a few lines: 1 MB of address space a thread,
/// of which only the slots the thread has used become memory (the ring starts again at its first
/// slot whenever it is empty, so that is a few slots when the rows keep pace).
struct Member {
  std::thread thread;
  Counter wake;  // frames this worker has been woken for; it sleeps on this counter
  Slot ring[LookAhead];
  Slot own;   // a tile gathered as soon as it is computed
  Slot help;  // a tile computed for a row whose own thread is late
  // Tiles taken from the end of another thread's row, `stolenCount` of them in column order (each
  // slot knows its tile), the first `stolenDone` gathered or found gathered by others.
  Slot stolen[StealSlots];
  int stolenCount = 0;
  int stolenDone = 0;
  int stealIn = 0;  // tiles until this thread looks for a row to take tiles from again
  long long taken = 0;  // tiles it took from other rows' ends since ResetTally
  PullTally tally;  // written by this thread only, during frames
  // Its run queue delay (RunDelay) at the end of its last pair phase, and how much it grew from
  // the one before (-1: not known): the waits for a core between two frames, its wake-up
  // included, and in the pair phase.
  // The progress of a row above this thread's, as it last saw it (aboveRow -1: none this frame):
  // the tiles of that row below it are gathered, with no need to look again.
  int aboveRow = -1;
  int aboveSeen = 0;
  long long lastDelay = -1;
  long long delayed = -1;
  int statFd = -1;
  long statTid = 0;

  ~Member() {
#if defined(__linux__)
    if (statFd >= 0) close(statFd);
#endif
  }
};

// A tile of a block with itself: star k first subtracts its pulls from the lower stars of the
// block, then adds those from the higher ones, each in ascending order of the partner.
void AddDiagonal(double* f, int n, const double* p) {
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      f[a] += p[a * StepBlock + b];
      f[b] -= p[a * StepBlock + b];
    }
}

}  // namespace

/// Everything the team shares: the frame being computed, the counters and the threads.
struct ParallelStep::Team {
  Team();
  ~Team();

  void Worker(Member& self, int index);
  void EnsureWorkers(int count);
  bool Forked() const;
  void ForgetWorkers();
  void StepStars(StarTable& stars, double gravity, int threads);
  int TeamSize(int stars, int threads) const;
  void StepAlone(Member& self);
  void RunRows(Member& self);
  void FinishFrame(int member);
  bool Ready(int row, int col) const;
  bool Ready(int row, int col, Member& self) const;
  int Size(int block) const;
  PullTile Tile(int row, int col, Slot& slot) const;
  void ComputeTile(int row, int col, Slot& slot, Member& self);
  void AddTile(const Slot& slot, bool clear);
  void Lock(int row);
  void Unlock(int row);
  void Publish(int row, int col);
  void GatherTile(const Slot& slot);
  void ApplyTile(int row, int col, Member& self);
  void WaitOrHelp(int row, int target, Member& self);
  bool Steal(int row, Member& self);
  bool GatherStolen(Member& self);
  void AwaitEither(const Slot* oldest, Member& self);
  void NoteDelay(Member& self);
  std::chrono::microseconds Spin(const Member& self) const;

  int serialBelow = DefaultSerialBelow;
  std::chrono::microseconds helpAfter{200};  // dozens of tiles: far beyond the usual lag
  int stealAtLeast = DefaultStealAtLeast;
  bool keepCount = false;  // see KeepThreadCount
  PairKernel kernel = PairKernel::Auto;
  TilePullsFunction tilePulls = TilePullsOf(PairKernel::Auto);
  TileSumsFunction tileSums = TileSumsOf(PairKernel::Auto);

  // The frame being computed: written by the calling thread before it wakes the workers.
  StarTable* table = nullptr;
  double frameGravity = 0;
  int lastRow = -1;  // last live row
  int rows = 0;     // tile rows (blocks) of this frame
  int helpers = 0;  // workers taking part in this frame
  std::atomic<std::chrono::microseconds::rep> spinMicros{0};  // see SpinBeforeSleep
  std::atomic<long long> frameNanos{0};  // the last frame's length, see TakenShare

  // "Every core": the usable cores (UsableCores, looked at again every CoresFor), and the team
  // that the run queue delays of the last frames leave of them (see TeamFit).
  int cores = UsableCores();
  std::chrono::steady_clock::time_point coresRead = std::chrono::steady_clock::now();
  TeamFit fit;

  // Layout: one 64-byte line per counter, so that a thread polling one row's progress never
  // shares a line with another row being written. progress[I] = J + 1 once tile (I, J) is done
  // (I before the first); StarCapacity / StepBlock + 1 entries each, allocated once.
  std::unique_ptr<Counter[]> progress;
  std::unique_ptr<Counter[]> locks;  // per row: held while one of its tiles is being gathered
  std::unique_ptr<RowClaim[]> claims;  // per row: the tiles its own thread computes
  Counter nextRow;  // the next tile row that nobody has taken yet
  Counter pairing;  // threads of the team still in the pair phase
  Counter busy;     // workers that have not yet finished the current frame
  std::atomic<bool> stop{false};

  // members[0] is the calling thread (it has no std::thread); worker k is members[k + 1]. The
  // array never moves, so a worker may read its neighbours' entries while it wakes them.
  std::unique_ptr<std::unique_ptr<Member>[]> members;
  int workers = 0;
  long workersOf = 0;  // the process the workers were made in (getpid), see Forked
};

ParallelStep::Team::Team()
    : progress(std::make_unique<Counter[]>(StarCapacity / StepBlock + 1)),
      locks(std::make_unique<Counter[]>(StarCapacity / StepBlock + 1)),
      claims(std::make_unique<RowClaim[]>(StarCapacity / StepBlock + 1)),
      members(std::make_unique<std::unique_ptr<Member>[]>(MaxStepThreads)) {
  members[0].reset(new Member);  // not make_unique: that would zero every slot's page
}

ParallelStep::Team::~Team() {
  if (Forked()) {
    ForgetWorkers();
    return;
  }
  stop.store(true, std::memory_order_relaxed);
  for (int k = 0; k < workers; ++k) {
    members[k + 1]->wake.value.fetch_add(1, std::memory_order_seq_cst);
    Notify(members[k + 1]->wake);
  }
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
  team_->tileSums = TileSumsOf(kernel);
}
PairKernel ParallelStep::Kernel() const { return team_->kernel; }
void ParallelStep::SetSerialBelow(int stars) { team_->serialBelow = stars; }
int ParallelStep::SerialBelow() const { return team_->serialBelow; }
void ParallelStep::KeepThreadCount(bool keep) { team_->keepCount = keep; }
void ParallelStep::SetHelpAfter(std::chrono::microseconds wait) { team_->helpAfter = wait; }
void ParallelStep::SetStealAtLeast(int tiles) {
  team_->stealAtLeast = std::clamp(tiles, 1, StealSlots);
}
int ParallelStep::TeamSize(int stars, int threads) const { return team_->TeamSize(stars, threads); }

PullTally ParallelStep::Tally() const {
  PullTally sum;
  for (int k = 0; k <= team_->workers; ++k) sum += team_->members[k]->tally;
  return sum;
}
void ParallelStep::ResetTally() {
  for (int k = 0; k <= team_->workers; ++k) {
    team_->members[k]->tally = PullTally{};
    team_->members[k]->taken = 0;
  }
}
long long ParallelStep::TakenTiles() const {
  long long sum = 0;
  for (int k = 0; k <= team_->workers; ++k) sum += team_->members[k]->taken;
  return sum;
}

// The cores this process may run on (taskset, a container's cpuset) and its CPU quota grants, not
// all the machine has: a team larger than that only takes turns on the same cores.
int ParallelStep::Cores() { return UsableCores(); }

int ParallelStep::Team::TeamSize(int stars, int threads) const {
  if (stars < serialBelow) return 1;
  // An explicit count is the most the team uses, fitted to the machine below it as every core is;
  // more threads than the usable cores would only take turns on them.
  int team = threads > 0 && keepCount ? threads
                                      : std::min({cores, fit.Fitted(), threads > 0 ? threads : MaxStepThreads});
  const int tileRows = (stars + StepBlock - 1) / StepBlock;
  team = std::min({team, MaxStepThreads, tileRows});
  if (!(threads > 0 && keepCount)) {
    const long long pairs = static_cast<long long>(stars) * (stars - 1) / 2;
    team = static_cast<int>(std::min<long long>(team, pairs / MinPairsPerThread));
  }
  return std::max(team, 1);
}

// A child of fork() has only the thread that forked: the workers it copied are names without
// threads, and a frame that woke them would wait for them for ever (os.fork() in a Python program
// that has ticked, multiprocessing's fork start). So a team whose workers were made in another
// process forgets them and makes its own. Frames run on the calling thread from start to end, so
// a fork between frames finds every counter at rest; looked at once a team frame, a getpid()
// costs next to nothing beside it.
bool ParallelStep::Team::Forked() const {
#if defined(__linux__)
  return workers > 0 && workersOf != static_cast<long>(getpid());
#else
  return false;
#endif
}

// Drops the copied workers without touching their threads: no join or detach (which would act on
// whatever the child's C library has since made of their descriptors), and their std::thread
// objects are never destroyed (a joinable one would end the program). Their slots and the
// files they had open go.
void ParallelStep::Team::ForgetWorkers() {
  for (int k = 0; k < workers; ++k) {
    alignas(std::thread) static unsigned char grave[sizeof(std::thread)];
    new (grave) std::thread(std::move(members[k + 1]->thread));  // never destroyed, on purpose
    members[k + 1].reset();
  }
  workers = 0;
}

void ParallelStep::Team::EnsureWorkers(int count) {
#if defined(__linux__)
  if (workers == 0) workersOf = static_cast<long>(getpid());
#endif
  for (; workers < count; ++workers) {
    const int k = workers;
    members[k + 1].reset(new Member);
    members[k + 1]->thread = std::thread([this, k] { Worker(*members[k + 1], k); });
  }
}

void ParallelStep::Team::Worker(Member& self, int index) {
  int seen = 0;
  for (;;) {
    bool slept = false;
    seen = Await(self.wake, Spin(self), [seen](int now) { return now != seen; }, &slept);
    if (stop.load(std::memory_order_relaxed)) return;
    if (slept) {
      // The wake-up's usual wait is not counted against the machine (WakeAllowanceNs).
      const long long now = RunDelay(self.statFd, self.statTid);
      if (now >= 0 && self.lastDelay >= 0 && now - self.lastDelay > 0)
        self.lastDelay += std::min(now - self.lastDelay, WakeAllowanceNs);
    }
    UseExactFloatEnvironment();  // whatever the thread that made this one had
    // The calling thread has counted every worker's frame but wakes only the first, which wakes
    // the others that sleep, so that the calling thread starts on its own rows at once.
    if (index == 0)
      for (int k = 1; k < helpers; ++k) Notify(members[k + 1]->wake);
    RunRows(self);
    FinishFrame(index + 1);
    if (busy.value.fetch_sub(1, std::memory_order_seq_cst) == 1) Notify(busy);
  }
}

void ParallelStep::Team::StepStars(StarTable& stars, double gravity, int threads) {
  using Clock = std::chrono::steady_clock;
  const ExactFloatEnvironment exact;
  const auto start = Clock::now();
  if (start - coresRead > CoresFor) cores = UsableCores(), coresRead = start;
  const int last = LastRow(stars.lastStar);
  const int team = TeamSize(last + 1, threads);
  const bool fitting = (threads <= 0 || !keepCount) && last + 1 >= serialBelow;
  table = &stars;
  frameGravity = gravity;
  lastRow = last;
  rows = (last + StepBlock) / StepBlock;
  // The calling thread's waits between frames are its own program's, not the team's.
  if (fitting) members[0]->lastDelay = RunDelay(members[0]->statFd, members[0]->statTid);
  if (team == 1) {
    StepAlone(*members[0]);
    NoteDelay(*members[0]);
    IntegrateStars(stars, gravity);
  } else {
    // A row's counter is the next of its tiles to gather; its first is the diagonal one.
    for (int r = 0; r < rows; ++r) {
      progress[r].value.store(r, std::memory_order_relaxed);
      claims[r].end.store(rows, std::memory_order_relaxed);
      claims[r].at.store(r, std::memory_order_relaxed);
    }
    nextRow.value.store(0, std::memory_order_relaxed);
    helpers = team - 1;
    if (Forked()) ForgetWorkers();
    EnsureWorkers(helpers);
    pairing.value.store(team, std::memory_order_relaxed);
    busy.value.store(helpers, std::memory_order_relaxed);
    // The first worker is counted last: by the time it sees its frame, every other worker's has
    // been counted, so its wake-up calls to the sleeping ones cannot come too early.
    for (int k = helpers; k-- > 0;)
      members[k + 1]->wake.value.fetch_add(1, std::memory_order_seq_cst);
    Notify(members[1]->wake);

    RunRows(*members[0]);
    FinishFrame(0);
    Await(busy, Spin(*members[0]), [](int left) { return left == 0; });
    stars.texts.Clear();  // as IntegrateStars does
  }

  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  // The cores the team waited for, summed over its threads, as a share of the frame, and the
  // longest wait of one of them.
  long long delayed = 0, worst = 0;
  for (int k = 0; k < team; ++k)
    if (members[k]->delayed >= 0) {
      delayed += members[k]->delayed;
      worst = std::max(worst, members[k]->delayed);
    }
  const double lost =
      took.count() > 0 ? 1e-3 * static_cast<double>(delayed) / static_cast<double>(took.count()) : 0;
  const bool oneHeldUp = 1000 * took.count() >= LongFrameNs &&
                         1e-3 * static_cast<double>(worst) >= OneThreadLost * static_cast<double>(took.count());
  if (fitting) fit.Adapt(team, cores, lost, oneHeldUp);
  // Each worker that waited for its core meanwhile sleeps at once (TakenShare); the others poll.
  spinMicros.store(std::min(took / SpinShare, SpinBeforeSleep).count(), std::memory_order_relaxed);
  frameNanos.store(1000 * took.count(), std::memory_order_relaxed);
}

// How long a thread polls before it sleeps when it waits for the next frame or for the others:
// not at all when it waited for its core for more than a tenth of the last frame (TakenShare).
std::chrono::microseconds ParallelStep::Team::Spin(const Member& self) const {
  if (self.delayed > frameNanos.load(std::memory_order_relaxed) / TakenShare)
    return std::chrono::microseconds{0};
  return std::chrono::microseconds(spinMicros.load(std::memory_order_relaxed));
}

// How long the member waited for a core since the end of its last pair phase, kept for the
// calling thread to read after the frame.
void ParallelStep::Team::NoteDelay(Member& self) {
  const long long now = RunDelay(self.statFd, self.statTid);
  const bool known = now >= 0 && self.lastDelay >= 0 && now >= self.lastDelay;
  self.delayed = known ? now - self.lastDelay : -1;
  self.lastDelay = now;
}

// Integrates this member's share of the stars once the whole team is through the pair phase:
// positions move only then, so that no tile, not even a helper's late duplicate, ever reads a
// moved star. The shares are whole cache lines of each column.
void ParallelStep::Team::FinishFrame(int member) {
  NoteDelay(*members[member]);
  if (pairing.value.fetch_sub(1, std::memory_order_seq_cst) == 1) {
    Notify(pairing);
  } else {
    Await(pairing, Spin(*members[member]), [](int left) { return left == 0; });
  }
  const int team = helpers + 1;
  const int stars = lastRow + 1;
  constexpr int Line = 64 / sizeof(double);
  const auto edge = [&](int m) { return m == team ? stars : m * stars / team / Line * Line; };
  IntegrateRows(*table, frameGravity, edge(member), edge(member + 1));
}

// The stars in a block: StepBlock but in the last.
int ParallelStep::Team::Size(int block) const {
  return std::min(StepBlock, lastRow + 1 - block * StepBlock);
}

PullTile ParallelStep::Team::Tile(int row, int col, Slot& slot) const {
  StarTable& st = *table;
  const double* x = st.cols[col::X].data();
  const double* y = st.cols[col::Y].data();
  const double* z = st.cols[col::Z].data();
  const int lo = row * StepBlock;
  const int clo = col * StepBlock;
  slot.row = row;
  slot.col = col;
  return PullTile{x + lo, y + lo, z + lo, Size(row), x + clo, y + clo, z + clo, Size(col),
                  col == row, frameGravity, slot.fx, slot.fy, slot.fz, StepBlock};
}

// Alone, the thread walks the tiles in the plain loop's order and lets the kernel add each tile
// to its row and column stars as it computes it. Only the diagonal tiles, whose row and column
// stars are the same, are added afterwards.
void ParallelStep::Team::StepAlone(Member& self) {
  StarTable& st = *table;
  double* fxs = st.cols[col::FX].data();
  double* fys = st.cols[col::FY].data();
  double* fzs = st.cols[col::FZ].data();
  for (int i = 0; i <= lastRow; ++i) fxs[i] = fys[i] = fzs[i] = 0;
  for (int row = 0; row < rows; ++row) {
    ComputeTile(row, row, self.own, self);
    AddTile(self.own, false);
    const int lo = row * StepBlock;
    for (int col = row + 1; col < rows; ++col) {
      PullTile tile = Tile(row, col, self.own);
      const int clo = col * StepBlock;
      tile.rowFx = fxs + lo;
      tile.rowFy = fys + lo;
      tile.rowFz = fzs + lo;
      tile.colFx = fxs + clo;
      tile.colFy = fys + clo;
      tile.colFz = fzs + clo;
      tilePulls(tile, self.tally);
    }
  }
}

// A thread takes a whole tile row I (the next one not yet taken) and walks it left to right.
// Once it has computed the row's last tile it takes the next row, even while tiles of the old
// one still wait for the row above: so the threads whose rows are short keep computing instead
// of idling until the long rows taken with theirs are through. Its ring holds the computed tiles
// of all its rows in the order they are to be gathered.
void ParallelStep::Team::RunRows(Member& self) {
  self.aboveRow = -1;       // the counters start again every frame
  int head = 0, count = 0;  // the ring's oldest tile and how many there are
  int row = -1, col = 0;    // the tile to compute next; no row: take one
  bool more = true;         // rows are left to take
  for (;;) {
    if (self.stolenCount > 0 && GatherStolen(self)) continue;
    if (count > 0) {
      const Slot& oldest = self.ring[head];
      const bool gone = progress[oldest.row].value.load(std::memory_order_acquire) > oldest.col;
      if (gone || Ready(oldest.row, oldest.col, self)) {  // gone: a helper has gathered it
        if (!gone) GatherTile(oldest);
        // An emptied ring starts again at its first slot, which keeps the walk within a few
        // kilobytes of cache when the row above is never far behind.
        head = --count == 0 ? 0 : (head + 1) % LookAhead;
        continue;
      }
    }
    // Taking a row with a nearly full ring would only hold up every row below it.
    if (row < 0 && more && count < LookAhead / 2) {
      row = nextRow.value.fetch_add(1, std::memory_order_relaxed);
      col = row;
      if (row >= rows) row = -1, more = false;
    }
    // This thread is some tiles ahead of the row that holds up its oldest tile: the end of that
    // row is better computed here than more of this thread's own, which would only wait longer
    // behind it. Looked at every few tiles only: the other row's claim is written at every tile.
    if (self.stolenCount == 0 && count >= 2 * stealAtLeast && --self.stealIn <= 0) {
      self.stealIn = 2 * stealAtLeast;
      if (self.ring[head].row > 0 && Steal(self.ring[head].row - 1, self)) continue;
    }
    if (row >= 0 && count < LookAhead) {
      col = std::max(col, progress[row].value.load(std::memory_order_acquire));
      if (col < claims[row].end.load(std::memory_order_acquire)) {
        claims[row].at.store(col + 1, std::memory_order_relaxed);
        const bool queued = count > 0 && self.ring[(head + count - 1) % LookAhead].row == row;
        if (queued || !Ready(row, col, self)) {
          ComputeTile(row, col, self.ring[(head + count) % LookAhead], self);
          ++count;
        } else if (col == row) {
          ComputeTile(row, col, self.own, self);
          GatherTile(self.own);
        } else {
          ApplyTile(row, col, self);
        }
        ++col;
      }
      if (col >= claims[row].end.load(std::memory_order_acquire)) row = -1;
      continue;
    }
    if (self.stolenCount > 0) {
      AwaitEither(count > 0 ? &self.ring[head] : nullptr, self);
      continue;
    }
    if (count == 0) return;  // no row to compute, none to take, nothing left to gather
    WaitOrHelp(self.ring[head].row - 1, self.ring[head].col + 1, self);
  }
}

// Takes tiles from the end of `row`, whose own thread is behind this one, and computes them: half
// of what that thread has left, so that both reach the end together if they run alike. They wait
// apart from the ring, each to be gathered once its row's own thread has gathered the tile before
// them: the ring's order, which the rows' order of additions fixes, never has to make room for
// them, and nothing in the ring waits behind them but what needs them anyway.
bool ParallelStep::Team::Steal(int row, Member& self) {
  RowClaim& claim = claims[row];
  int end = claim.end.load(std::memory_order_acquire);
  const int from = std::max(claim.at.load(std::memory_order_relaxed),
                            progress[row].value.load(std::memory_order_relaxed));
  const int take = std::min((end - from) / 2, StealSlots);
  if (take < stealAtLeast) return false;
  if (!claim.end.compare_exchange_strong(end, end - take, std::memory_order_acq_rel)) return false;
  self.stolenCount = take;
  self.stolenDone = 0;
  self.taken += take;
  for (int k = 0; k < take; ++k) ComputeTile(row, end - take + k, self.stolen[k], self);
  return true;
}

// Gathers the next stolen tile if its turn has come; whether it is done with one.
bool ParallelStep::Team::GatherStolen(Member& self) {
  const Slot& next = self.stolen[self.stolenDone];
  const int at = progress[next.row].value.load(std::memory_order_acquire);
  if (at < next.col || (at == next.col && !Ready(next.row, next.col, self))) return false;
  if (at == next.col) GatherTile(next);  // otherwise a helper has gathered it
  if (++self.stolenDone == self.stolenCount) self.stolenCount = 0;
  return true;
}

// Nothing to compute: waits until either the next stolen tile or the ring's oldest may be
// gathered, whichever comes first. Never asleep, since a thread waiting on this row may be
// waiting for those very tiles; yields the core between looks, as WaitOrHelp does.
void ParallelStep::Team::AwaitEither(const Slot* oldest, Member& self) {
  const Slot& next = self.stolen[self.stolenDone];
  for (int i = 0; i < SpinPolls; ++i) {
    const int at = progress[next.row].value.load(std::memory_order_acquire);
    if (at > next.col || (at == next.col && Ready(next.row, next.col))) return;
    if (oldest && (progress[oldest->row].value.load(std::memory_order_acquire) > oldest->col ||
                   Ready(oldest->row, oldest->col)))
      return;
    CpuRelax();
  }
  std::this_thread::yield();
}

// Whether tile (row, col) may be gathered: the row above has gathered its tile of that column.
bool ParallelStep::Team::Ready(int row, int col) const {
  return row == 0 || progress[row - 1].value.load(std::memory_order_acquire) > col;
}

// The same, looking at the row above's counter only when what this thread saw of it last does not
// settle it: the counter's line is written by another core at every tile.
bool ParallelStep::Team::Ready(int row, int col, Member& self) const {
  if (row == 0) return true;
  if (self.aboveRow == row - 1 && col < self.aboveSeen) return true;
  self.aboveRow = row - 1;
  self.aboveSeen = progress[row - 1].value.load(std::memory_order_acquire);
  return col < self.aboveSeen;
}

void ParallelStep::Team::ComputeTile(int row, int col, Slot& slot, Member& self) {
  tilePulls(Tile(row, col, slot), self.tally);
}

// Adds a computed tile to its row and column stars' forces; `clear` zeroes the column stars'
// first.
void ParallelStep::Team::AddTile(const Slot& slot, bool clear) {
  StarTable& st = *table;
  const int lo = slot.row * StepBlock;
  const int n = Size(slot.row);
  const int m = Size(slot.col);
  const double* pulls[3] = {slot.fx, slot.fy, slot.fz};
  if (slot.col == slot.row) {
    for (int c = 0; c < 3; ++c) {
      double* f = st.cols[col::FX + c].data() + lo;
      if (clear) std::fill(f, f + n, 0.0);
      AddDiagonal(f, n, pulls[c]);
    }
    return;
  }
  // The kernel's sums, a lane per star; the column stars' forces start from zero at row 0.
  PullTile sums{};
  sums.rows = n;
  sums.cols = m;
  sums.fx = const_cast<double*>(slot.fx);  // read only: TileSums writes the sums alone
  sums.fy = const_cast<double*>(slot.fy);
  sums.fz = const_cast<double*>(slot.fz);
  sums.stride = StepBlock;
  double* colF[3];
  for (int c = 0; c < 3; ++c) {
    colF[c] = st.cols[col::FX + c].data() + slot.col * StepBlock;
    if (clear) std::fill(colF[c], colF[c] + m, 0.0);
  }
  sums.rowFx = st.cols[col::FX].data() + lo;
  sums.rowFy = st.cols[col::FY].data() + lo;
  sums.rowFz = st.cols[col::FZ].data() + lo;
  sums.colFx = colF[0];
  sums.colFy = colF[1];
  sums.colFz = colF[2];
  tileSums(sums);
}

void ParallelStep::Team::Lock(int row) {
  std::atomic<int>& lock = locks[row].value;
  for (int spins = 0; lock.exchange(1, std::memory_order_acquire) != 0; ++spins) {
    // Held for one tile's additions only; a holder that keeps it longer has been preempted.
    if (spins < SpinPolls) CpuRelax();
    else std::this_thread::yield();
  }
}

void ParallelStep::Team::Unlock(int row) { locks[row].value.store(0, std::memory_order_release); }

// Tile (row, col) is in the forces: the row below may gather that column. Called with the row's
// lock held; releases it.
void ParallelStep::Team::Publish(int row, int col) {
  progress[row].value.store(col + 1, std::memory_order_seq_cst);
  Unlock(row);
  Notify(progress[row]);
}

// Gathers a computed tile into the forces unless another thread has already done so.
void ParallelStep::Team::GatherTile(const Slot& slot) {
  Lock(slot.row);
  if (progress[slot.row].value.load(std::memory_order_relaxed) != slot.col) return Unlock(slot.row);
  AddTile(slot, slot.row == 0);
  Publish(slot.row, slot.col);
}

// Computes an off-diagonal tile whose column the row above has already gathered and gathers it
// at once. The column stars' forces were last written on the core of the row above: they are
// asked for before the pulls are computed, so that they have arrived when the sums need them.
// No lock is held while the kernel runs, so a thread preempted in it holds up nobody who would
// help.
void ParallelStep::Team::ApplyTile(int row, int col, Member& self) {
  const StarTable& st = *table;
  for (int c = 0; c < 3; ++c) {
    const double* f = st.cols[col::FX + c].data() + col * StepBlock;
    __builtin_prefetch(f, 1);
    __builtin_prefetch(f + StepBlock - 1, 1);
  }
  ComputeTile(row, col, self.own, self);
  GatherTile(self.own);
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
    if (!Ready(row, now)) break;
    ComputeTile(row, now, self.help, self);
    GatherTile(self.help);
  }
  // The row above that one is behind too: it is not row `row`'s thread that is late.
  WaitAtLeast(progress[row], target);
}

}  // namespace galaxy
