// The AVX-512 kernel: eight pairs at once, with fma for the exact products and comparisons that
// give bit masks (one bit a lane) instead of full-width ones. Only the functions marked
// GALAXY_LANES_TARGET are compiled for AVX-512 (no -mavx512f for the file), and they are called
// only once the CPU is known to have AVX-512 F, DQ and VL with the operating system keeping the
// 512-bit registers.
#include "core/pair_kernel.h"

#if defined(__x86_64__)
// GCC 12's AVX-512 intrinsics start their results from a self-initialised "undefined" register
// that its own uninitialised-use warning then flags in every function they are inlined into.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define GALAXY_LANES_TARGET __attribute__((target("avx512f,avx512dq,avx512vl,fma")))
#include "core/pair_kernel_impl.h"
#include "core/avx512_lanes.h"

namespace galaxy::exact {

GALAXY_LANES_TARGET void TilePullsAvx512(const PullTile& tile, PullTally& tally) {
  TilePullsWith<Avx512Lanes>(tile, tally);
}

GALAXY_LANES_TARGET void TileSumsAvx512(const PullTile& tile) { TileSumsWith<Avx512Lanes>(tile); }

}  // namespace galaxy::exact
#endif
