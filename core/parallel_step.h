#pragma once
// The gravity step on every core, with the same bits as the plain loop in gravity.cpp.
#include <chrono>
#include <memory>

#include "core/pair_kernel.h"
#include "core/star_table.h"

namespace galaxy {

/// Stars per block (the edge of a tile).
inline constexpr int StepBlock = 16;

/// The most threads a frame uses, the calling thread included.
inline constexpr int MaxStepThreads = 256;

/// Runs StepStars on a persistent team of threads: the calling thread and up to threads - 1
/// workers, which sleep whenever no frame is running. Every cell of the table ends up exactly as
/// the plain sequential loop leaves it, for any thread count and any pair kernel.
///
/// The stars are cut into blocks of StepBlock rows and the pairs into tiles (I, J), I <= J. Star k
/// must gather its pulls in row order: first the subtractions from its lower partners, then the
/// additions from its higher ones. So the tiles touching block K must run in the order
/// (0,K), (1,K) .. (K,K), (K,K+1) .. : tile (I, J) comes after (I, J-1) and (I-1, J). Each thread
/// takes a whole tile row I (the next one not yet taken) and walks it left to right, so (I, J-1)
/// is always its own previous tile; for (I-1, J) it looks at row I-1's progress counter. When row
/// I-1 has gathered column J already, the pair kernel adds the tile's pulls to the forces as it
/// computes them; otherwise the pulls, which need no order, go into a per-thread ring and are
/// gathered into the forces once row I-1 is past. A thread takes its next row as soon as it has
/// computed the last tile of its current one, whatever still waits in its ring, so that threads
/// with short rows or fast cores keep computing. A thread that waits long on a row whose own
/// thread has stalled (preempted, on a busy machine) computes and gathers that row's next tiles
/// itself, so one descheduled thread does not hold up every row below it. A thread that is
/// several tiles ahead of the row that holds it up (a slower or busier core runs that row) takes
/// half of what that row's thread has left from its end (RowClaim, a compare-and-swap), computes
/// those tiles and gathers each as soon as the row's own thread has gathered the one before it;
/// so rows are shared between cores that do not run alike. There is no barrier
/// inside the pair phase; once the whole team is through it, each thread integrates its share of
/// the stars (velocity, then position). Between frames the workers poll for the next one for a
/// tenth of the last frame (at most 200 us) before they sleep; a worker that waited for its core
/// for more than a tenth of the last frame sleeps at once.
///
/// "Every core" is the cores of the affinity mask, no more than a cgroup's CPU quota grants
/// (UsableCores, looked at again every second). An explicit thread count is the most the team
/// uses, no more than those cores either. On a loaded machine the team fits itself to the cores
/// it gets: after a frame in which its threads together waited for a core for more than half the
/// frame for every four threads (their run queue delay in the frame, and the part of a worker's
/// wake-up beyond 100 us), or a frame of 5 ms or more in which one thread alone waited for a
/// quarter of it, the following frames leave that many cores out (at least one, at most a quarter
/// of the team); every two frames without, it grows by a quarter again (at least one thread),
/// and a growth lost again at once waits twice as many frames the next time. Every thread computes to nearest without flushing subnormals,
/// whatever its creator had; the calling thread's own environment is given back after the frame.
/// Memory: 1 MB of address space a worker (its ring of tiles and the tiles it took from other
/// rows), of which only the slots it has used are touched, plus three lines of 64 bytes a tile
/// row.
///
/// What orders the hand-offs between threads (nothing else is read across threads):
/// - The frame (table, gravity, rows, team, kernel, counters' starting values): written plainly
///   by the calling thread, published by its seq_cst increment of each worker's wake counter,
///   observed by the worker's acquire (or seq_cst) load of it. Stop works the same way.
/// - A gathered tile: the forces written under the row's lock, published by the seq_cst store of
///   the row's progress counter, observed by the acquire loads of it in Ready, RunRows and
///   WaitOrHelp before a thread reads or adds to those forces. The lock itself: acquire exchange,
///   release store.
/// - The end of the pair phase: each thread's seq_cst decrement of the pairing counter, observed
///   by the acquire loads of the others before they integrate (the decrements form one release
///   sequence); the end of the frame likewise through the busy counter, after which the calling
///   thread reads the table, the tallies and the run queue delays.
/// - Sleeping: a sleeper's seq_cst increment of the sleeper count and its seq_cst re-read of the
///   value, against the changer's seq_cst change of the value and seq_cst read of the count, so
///   that no wake-up is lost.
/// - A row's claim (who computes which of its tiles): its end taken by compare-and-swap
///   (acq_rel), read with acquire; where its own thread is (`at`) relaxed. Nothing is handed on
///   through it: the tiles a stale look leads two threads to compute are gathered once, as above.
/// - Relaxed only where nothing is handed on: the next row's index (the rows' data came with the
///   frame), the polling budget, the sleeper count's decrement.
class ParallelStep {
 public:
  ParallelStep();
  ~ParallelStep();
  ParallelStep(const ParallelStep&) = delete;
  ParallelStep& operator=(const ParallelStep&) = delete;

  /// One frame of physics, as galaxy::StepStars, on up to `threads` threads (0: every core).
  /// Galaxies below SerialBelow() stars run on the calling thread alone.
  void StepStars(StarTable& stars, double gravity, int threads);

  /// The kernel that computes the pulls (Auto, the default: the best this CPU runs). The caller
  /// has checked CpuRuns; the bits of every frame are the same whichever it is.
  void SetKernel(PairKernel kernel);
  PairKernel Kernel() const;

  /// Galaxies with fewer stars than this run on the calling thread: waking the workers would
  /// cost more than they save. Tests lower it to 0 to drive the threads on tiny galaxies.
  void SetSerialBelow(int stars);
  int SerialBelow() const;

  /// An explicit thread count is the most a frame uses: no more than the usable cores, and on a
  /// loaded machine fitted below that as every core is (the default). Tests keep it exactly, to
  /// drive that many threads whatever the machine and its load.
  void KeepThreadCount(bool keep);

  /// How long a row may stand still before a thread waiting on it computes its tiles itself.
  /// Tests set 0 so that threads help, and race to gather the same tiles, all the time.
  void SetHelpAfter(std::chrono::microseconds wait);

  /// The fewest tiles a thread takes from the end of a row that holds it up (at least 1). Tests
  /// set 1 so that rows are shared between threads in nearly every frame.
  void SetStealAtLeast(int tiles);

  /// The threads that the next frame of `stars` stars uses when `threads` are allowed (0: every
  /// core; either way as many of them as the team is fitted to).
  int TeamSize(int stars, int threads) const;

  /// Every core this process may keep busy (at least 1): UsableCores.
  static int Cores();

  /// What the pair kernel did in the frames since the last ResetTally, on every thread (a tile
  /// that a helping thread computed again counts twice). Read between frames only.
  PullTally Tally() const;
  void ResetTally();
  /// Tiles that threads took from the ends of other threads' rows since the last ResetTally.
  long long TakenTiles() const;

 private:
  struct Team;
  std::unique_ptr<Team> team_;
};

}  // namespace galaxy
