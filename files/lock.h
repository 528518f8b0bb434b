#pragma once
// Exclusive locks on the files a run writes, so that two runs never write one file at once.
#include <sys/types.h>

#include <optional>
#include <string>

namespace galaxy {

/// Takes an exclusive lock on the open regular file `fd` for as long as that open file stays
/// open (flock, which neither another descriptor's close nor a child undoes). Returns nothing
/// when the lock is taken, or already held by this process through another descriptor;
/// otherwise the process that holds it (0 when the system does not tell). Files on which the
/// system has no locks count as locked.
std::optional<pid_t> TakeLock(int fd);

/// The reason given for a file another run holds: "it is being written by another galaxy run
/// (process N)".
std::string HeldReason(pid_t holder);

}  // namespace galaxy
