#include "core/run_state.h"

namespace galaxy {

std::string_view StatusText(RunStatus status) {
  switch (status) {
    case RunStatus::Ready: return "Ready.";
    case RunStatus::Running: return "Galaxy simulation underway...";
    case RunStatus::Paused: return "! ! ! Paused ! ! !";
  }
  return {};
}

}  // namespace galaxy
