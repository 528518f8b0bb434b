#pragma once
// The gravity step on every core, with the same bits as the plain loop in gravity.cpp.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "core/star_table.h"

namespace galaxy {

/// Stars per block (the edge of a tile).
inline constexpr int StepBlock = 16;

/// The most threads a frame uses, the calling thread included.
inline constexpr int MaxStepThreads = 256;

/// Runs StepStars on a persistent team of threads: the calling thread and up to threads - 1
/// workers, which sleep whenever no frame is running. Every cell of the table ends up exactly as
/// the plain sequential loop leaves it, for any thread count.
///
/// The stars are cut into blocks of StepBlock rows and the pairs into tiles (I, J), I <= J. Star k
/// must gather its pulls in row order: first the subtractions from its lower partners, then the
/// additions from its higher ones. So the tiles touching block K must run in the order
/// (0,K), (1,K) .. (K,K), (K,K+1) .. : tile (I, J) comes after (I, J-1) and (I-1, J). Each thread
/// takes a whole tile row I (the next one not yet taken) and walks it left to right, so (I, J-1)
/// is always its own previous tile; for (I-1, J) it waits on row I-1's progress counter, but only
/// to gather the tile into the forces, which is cheap: the expensive pair pulls need no order and
/// are computed ahead into a per-thread ring while the row above is behind. A thread that waits
/// long on a row whose own thread has stalled (preempted, on a busy machine) computes and gathers
/// that row's next tiles itself, so one descheduled thread does not hold up every row below it.
/// There is no barrier inside the pair phase; the integration (velocity, then position) follows
/// it on the calling thread.
class ParallelStep {
 public:
  ParallelStep();
  ~ParallelStep();
  ParallelStep(const ParallelStep&) = delete;
  ParallelStep& operator=(const ParallelStep&) = delete;

  /// One frame of physics, as galaxy::StepStars, on up to `threads` threads (0: every core).
  /// Galaxies below SerialBelow() stars run on the calling thread alone.
  void StepStars(StarTable& stars, double gravity, int threads);

  /// Galaxies with fewer stars than this run on the calling thread: waking the workers would
  /// cost more than they save. Tests lower it to 0 to drive the threads on tiny galaxies.
  void SetSerialBelow(int stars) { serialBelow_ = stars; }
  int SerialBelow() const { return serialBelow_; }

  /// How long a row may stand still before a thread waiting on it computes its tiles itself.
  /// Tests set 0 so that threads help, and race to gather the same tiles, all the time.
  void SetHelpAfter(std::chrono::microseconds wait) { helpAfter_ = wait; }

  /// The threads that a frame of `stars` stars uses when `threads` are allowed (0: every core).
  int TeamSize(int stars, int threads) const;

  /// Every core the machine reports (at least 1).
  static int Cores();

 private:
  struct Slot;
  struct Member;
  struct alignas(64) Counter {
    std::atomic<int> value{0};
    std::atomic<int> sleepers{0};  // threads asleep in a wait on value
  };

  void Worker(Member& self, int index);
  void Wake(int worker);
  void EnsureWorkers(int count);
  void RunRows(Member& self);
  void StepRow(int row, Member& self);
  void ComputeTile(int row, int col, Slot& slot, bool add);
  bool GatherTile(int row, int col, const Slot& slot);
  void WaitOrHelp(int row, int target, Member& self);

  int serialBelow_;
  std::chrono::microseconds helpAfter_{200};  // 20 tiles' time: far beyond the usual lag

  // The frame being computed: written by the calling thread before it wakes the workers.
  StarTable* stars_ = nullptr;
  double gravity_ = 0;
  int last_ = -1;    // last live row
  int rows_ = 0;     // tile rows (blocks) of this frame
  int helpers_ = 0;  // workers taking part in this frame

  // Layout: one 64-byte line per counter, so that a thread polling one row's progress never
  // shares a line with another row being written. progress_[I] = J + 1 once tile (I, J) is done
  // (I before the first); StarCapacity / StepBlock + 1 entries each, allocated once.
  std::unique_ptr<Counter[]> progress_;
  std::unique_ptr<Counter[]> locks_;  // per row: held while one of its tiles is being gathered
  Counter nextRow_;  // the next tile row that nobody has taken yet
  Counter busy_;     // workers that have not yet finished the current frame
  std::atomic<bool> stop_{false};

  // members_[0] is the calling thread (it has no std::thread); worker k is members_[k + 1]. The
  // array never moves, so a worker may read its neighbours' entries while it wakes them.
  std::unique_ptr<std::unique_ptr<Member>[]> members_;
  int workers_ = 0;
};


}  // namespace galaxy
