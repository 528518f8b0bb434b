// The golden galaxy of batch_snapshot_test.sh made through the session alone, as batch mode makes
// it: seed 22, 2000 stars with the default gravity and spread, 2 frames, the snapshot saved.
// Batch mode waits for SIGINT, SIGTERM and SIGHUP on a thread of its own, and an emulator that
// cannot start threads (Debian's qemu-user 7.2 for arm64 on some kernels) never gets it going; this
// program needs none, so the emulated machine's bits are still checked against the golden ones.
//   session_snapshot KERNEL THREADS FILE
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "core/pair_kernel.h"
#include "session/session.h"

namespace {

class Yes final : public galaxy::Questions {
 public:
  bool Confirm(galaxy::Question) override { return true; }
  std::optional<std::string> StartingHours() override { return std::string("0"); }
};

int Fail(const std::string& why) {
  std::fprintf(stderr, "session_snapshot: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: session_snapshot KERNEL THREADS FILE");
  const std::optional<galaxy::PairKernel> kernel = galaxy::PairKernelFromName(argv[1]);
  if (!kernel) return Fail(std::string("no kernel ") + argv[1]);
  galaxy::Session session(galaxy::SecondsSinceMidnight, galaxy::PipePolicy::Wait);
  session.Seed(22);
  session.SetThreads(std::atoi(argv[2]));
  session.SetKernel(*kernel);
  galaxy::GalaxyDef def = galaxy::DefaultGalaxyDef();
  def.stars = 2000;
  Yes yes;
  if (!session.NewGalaxy(def, yes).ok()) return Fail("the galaxy was refused");
  for (int frame = 0; frame < 2; ++frame)
    if (!session.Tick().ok()) return Fail("a frame failed");
  if (!session.SaveState(argv[3]).ok()) return Fail(std::string("cannot save ") + argv[3]);
  return 0;
}
