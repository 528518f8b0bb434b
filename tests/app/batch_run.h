#pragma once
// Batch mode run in the test's own process, as `galaxy --batch ARGS` would run it.
#include <sstream>
#include <string>
#include <vector>

#include "app/batch.h"

namespace galaxy::testing {

struct BatchRun {
  int status;
  std::string out, err;
};

inline BatchRun Batch(std::vector<std::string> args) {
  args.insert(args.begin(), "--batch");
  std::ostringstream out, err;
  const int status = RunBatch(args, out, err);
  return {status, out.str(), err.str()};
}

}  // namespace galaxy::testing
