#pragma once
// Watches and breaks the system calls through which the files layer makes a save safe. The test
// program defines write, pwrite, fsync, rename, fchown and fchmod itself, so the files layer
// linked into it calls these, which record the call and either fail it or pass it to the C
// library.
#include <string>
#include <vector>

namespace galaxy::testing::spy {

struct Call {
  std::string name;  ///< "fsync", "rename", ...
  std::string path;  ///< the file concerned (for a descriptor: the file it is open on)
  std::string to;    ///< rename's new name
};

/// Forgets the calls recorded and the failures planned.
void Reset();
/// The calls since Reset, in order (write and pwrite are counted but not listed).
std::vector<Call> Calls();
/// The `nth` (from 1) call of `name` after this one fails with `error`, without being made.
void Fail(const std::string& name, int nth, int error);

}  // namespace galaxy::testing::spy
