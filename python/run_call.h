#pragma once
// galaxy.run: a whole run as batch mode makes it, from Python keywords that are the table of
// options' (dashes as underscores), returning what --json prints as a dict.
#include <pybind11/pybind11.h>

#include <functional>
#include <mutex>

#include "python/session_adapter.h"

namespace galaxy::python {

/// A Session handed to run(), held for the run's whole length.
struct HeldSession {
  SessionAdapter* adapter = nullptr;
  std::unique_lock<std::mutex> lock;
};
using SessionOf = std::function<HeldSession(const pybind11::handle&)>;

/// Adds `run` to the module; `sessionOf` turns a Session object into its adapter, or raises.
void DefineRun(pybind11::module_& m, SessionOf sessionOf);

}  // namespace galaxy::python
