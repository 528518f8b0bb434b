#pragma once
// Exclusive locks on the files a run writes, so that two runs never write one file at once.
#include <sys/types.h>

#include "core/result.h"

namespace galaxy {

/// Takes an exclusive lock on the open regular file `fd` for as long as that open file stays
/// open (flock, which neither another descriptor's close nor a child undoes). Done when the
/// lock is taken, or already held by this process through another descriptor; otherwise a
/// FileHeld problem, "it is being written by another galaxy run (process N)" (without the
/// process where the system does not tell), with the error number the lock gives, EWOULDBLOCK.
/// Files on which the system has no locks count as locked.
Result<> TakeLock(int fd);

}  // namespace galaxy
