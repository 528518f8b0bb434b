#include "app/signals.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "files/leftovers.h"

namespace galaxy {
namespace {

// The mask the program was started with, while HoldStopSignals holds the signals.
sigset_t startMask;
bool holding = false;

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  return set;
}

}  // namespace

void HoldStopSignals() {
  if (holding) return;
  const sigset_t set = StopSet();
  if (pthread_sigmask(SIG_BLOCK, &set, &startMask) == 0) holding = true;
}

void ReleaseStopSignals() {
  if (!holding) return;
  holding = false;
  pthread_sigmask(SIG_SETMASK, &startMask, nullptr);
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
  }
  return "signal " + std::to_string(signal);
}

StopSignals::StopSignals() {
  sigemptyset(&watched_);
  for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    // An ignored signal was meant to be ignored by whoever started us (nohup, a shell's
    // background job): it stays so.
    if (sigaction(s, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
    sigaddset(&watched_, s);
  }
  pthread_sigmask(SIG_BLOCK, &watched_, &oldMask_);
  // Given back as the program found them, not as HoldStopSignals left them.
  if (holding) oldMask_ = startMask;
  watcher_ = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
  done_.store(true);
  watcher_.join();
  // One that came after the watcher stopped would be delivered as the mask opens, with its
  // default action ending the program that has just finished its run; it is taken here instead.
  const timespec now{};
  while (sigtimedwait(&watched_, nullptr, &now) > 0) {
  }
  pthread_sigmask(SIG_SETMASK, &oldMask_, nullptr);
}

void StopSignals::Watch() {
  using Steady = std::chrono::steady_clock;
  const timespec slice{0, 50'000'000};
  Steady::time_point first{};
  while (!done_.load()) {
    const int s = sigtimedwait(&watched_, nullptr, &slice);
    if (s <= 0) {
      const int stop = Signal();
      if (stop && phase_.load() == Phase::Start &&
          Steady::now() - first > std::chrono::seconds(StartSeconds)) {
        const std::string line = "galaxy: stopped by " + SignalName(stop) +
                                 " before its first frame; nothing was saved.\n";
        const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
        (void)ignored;
        EndAtOnce(128 + stop);
      }
      continue;
    }
    int none = 0;
    if (signal_.compare_exchange_strong(none, s, std::memory_order_acq_rel)) {
      first = Steady::now();
      continue;
    }
    // The same request again: timeout, and any wrapper that signals a process group, sends it
    // to the program and to its group microseconds apart.
    if (Steady::now() - first < std::chrono::milliseconds(RepeatMilliseconds)) continue;
    // The second: the run is stopping and is told to stop now. On a terminal the progress bar
    // may be on the line, so it is cleared first, as the run's other messages clear it.
    const std::string clear = isatty(STDERR_FILENO) ? "\r" + std::string(79, ' ') + "\r" : "";
    const std::string line = clear + "galaxy: " + SignalName(s) +
                             " again while stopping: ended at once; files being written were "
                             "removed, every other file is whole.\n";
    const ssize_t ignored = ::write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    EndAtOnce(128 + s);
  }
}

}  // namespace galaxy
