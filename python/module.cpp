// The Python module `galaxy`: the session as a Python class, its stars as numpy arrays. Python's
// values are checked and turned into numbers here; what the session does with them is
// session_adapter's. Every call holds the session for its whole length, so that a second thread
// that comes meanwhile is told so instead of seeing or changing a galaxy in the middle of a frame.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <csignal>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>

#include "core/numtext.h"
#include "core/pair_kernel.h"
#include "core/parallel_step.h"
#include "core/star_table.h"
#include "python/run_call.h"
#include "python/series_adapter.h"
#include "python/session_adapter.h"
#include "run/options_table.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace galaxy::python {
namespace {

/// A second call on a session that is still busy with one.
class Busy : public std::runtime_error {
 public:
  Busy()
      : std::runtime_error(
            "This session is busy with a call from another thread; a session is used by one thread "
            "at a time (give each thread a session of its own).") {}
};

/// The session and the lock that keeps its calls one at a time.
struct PySession {
  explicit PySession(const SessionSetup& setup) : galaxy(setup) {}
  std::mutex busy;
  SessionAdapter galaxy;
};

/// Holds the session for one call, or raises at once when another thread holds it: waiting
/// could deadlock with the GIL, and a silent queue would hide the mistake.
class Use {
 public:
  explicit Use(PySession& s) : lock_(s.busy, std::try_to_lock) {
    if (!lock_.owns_lock()) throw Busy();
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

std::string Shown(const py::handle& value) { return py::repr(value).cast<std::string>(); }

// A whole number from `low` to `high`: ints and numpy's integers, never a float or a bool (True
// as a star count is a slip, not a 1). What is no whole number at all is a TypeError, as Python's
// own range(2.5) is; a whole number out of range is BadInput.
long long Whole(const py::handle& value, const char* name, long long low, long long high) {
  const std::string range = std::string(name) + " must be a whole number from " + std::to_string(low) +
                            " to " + std::to_string(high) + ", not " + Shown(value) + ".";
  if (PyBool_Check(value.ptr())) throw py::type_error(range);
  PyObject* index = PyNumber_Index(value.ptr());
  if (!index) {
    PyErr_Clear();
    throw py::type_error(range);
  }
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(index, &overflow);
  Py_DECREF(index);
  if (overflow != 0 || v < low || v > high) throw BadValue(range);
  return v;
}

// A number, finite: anything Python turns into a float (int, float, numpy scalars). No number is
// a TypeError, NaN or an infinity BadInput.
double Finite(const py::handle& value, const char* name) {
  const std::string message = std::string(name) + " must be a finite number, not " + Shown(value) + ".";
  if (PyBool_Check(value.ptr()) || PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()))
    throw py::type_error(message);
  const double v = PyFloat_AsDouble(value.ptr());
  if (v == -1.0 && PyErr_Occurred()) {
    // 10**400, an int too large for a double: a number, only out of range.
    const bool tooLarge = PyErr_ExceptionMatches(PyExc_OverflowError);
    PyErr_Clear();
    if (tooLarge) throw BadValue(message);
    throw py::type_error(message);
  }
  if (!std::isfinite(v)) throw BadValue(message);
  return v;
}

// A file name as Python code gives one: str, bytes or a path object, in the file system's
// encoding (so that os.fsencode's bytes are the name the system sees).
// A NUL would end the name the system sees early ("important\0.txt" would write "important"):
// refused as a ValueError, as Python's own open refuses it.
std::string FileName(const py::handle& value, const char* name) {
  std::string bytes;
  try {
    bytes = py::module_::import("os").attr("fsencode")(value).cast<std::string>();
  } catch (const py::error_already_set&) {
    throw py::type_error(std::string(name) + " must be a file name (str, bytes or os.PathLike), not " +
                   Shown(value) + ".");
  }
  if (bytes.find('\0') != std::string::npos)
    throw BadValue(std::string(name) + " must be a file name without a NUL byte, not " + Shown(value) + ".");
  return bytes;
}

// An (n, 3) array of float64 from whatever numpy makes into numbers: lists, tuples, arrays of
// integers or floats of any width. Text, objects, complex numbers and booleans are refused
// rather than converted (numpy would turn "1.5" into 1.5, and drop an imaginary part), with a
// TypeError; a ragged list or another shape is BadInput.
py::array_t<double, py::array::c_style> Rows(const py::handle& value, const char* name) {
  py::module_ np = py::module_::import("numpy");
  py::array given;
  try {
    given = np.attr("asarray")(value);
  } catch (const py::error_already_set& e) {
    throw BadValue(std::string(name) + " cannot be made into an array: " + e.what());
  }
  const char kind = given.dtype().kind();
  if (kind != 'i' && kind != 'u' && kind != 'f')
    throw py::type_error(std::string(name) + " must hold real numbers, not an array of dtype " +
                   Shown(given.dtype()) + ".");
  if (given.ndim() != 2 || given.shape(1) != 3) {
    std::string shape = "(";
    for (py::ssize_t d = 0; d < given.ndim(); ++d) shape += (d ? ", " : "") + std::to_string(given.shape(d));
    shape += given.ndim() == 1 ? ",)" : ")";
    throw BadValue(std::string(name) + " must have the shape (n, 3), one row x, y, z per star, not " +
                   shape + ".");
  }
  return np.attr("ascontiguousarray")(given, "dtype"_a = "float64")
      .cast<py::array_t<double, py::array::c_style>>();
}

// The frames run without the GIL; now and then they take it back for a moment, so that Ctrl-C
// stops a long tick between two frames (only the main thread ever has a signal to find).
class Interrupts {
 public:
  bool operator()() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return false;
    last_ = now;
    py::gil_scoped_acquire gil;
    if (PyErr_CheckSignals() != 0) {
      // The exception is raised once the GIL is back for good; Python keeps it until then.
      error_ = std::make_unique<py::error_already_set>();
      return true;
    }
    return false;
  }
  void Raise() {
    if (error_) {
      error_->restore();
      throw py::error_already_set();
    }
  }
  ~Interrupts() {
    if (error_) {
      py::gil_scoped_acquire gil;
      error_.reset();
    }
  }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  std::unique_ptr<py::error_already_set> error_;
};

std::uint64_t Seed(const py::handle& value) {
  const std::string message =
      "seed must be None or a whole number from 0 to 18446744073709551615, not " + Shown(value) + ".";
  if (PyBool_Check(value.ptr())) throw py::type_error(message);
  PyObject* index = PyNumber_Index(value.ptr());
  if (!index) {
    PyErr_Clear();
    throw py::type_error(message);
  }
  const unsigned long long v = PyLong_AsUnsignedLongLong(index);
  Py_DECREF(index);
  if (v == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
    PyErr_Clear();
    throw BadValue(message);
  }
  return v;
}

std::string KernelChoices() {
  std::string names;
  for (PairKernel k : BuiltPairKernels()) names += (names.empty() ? "" : ", ") + std::string(PairKernelName(k));
  return names;
}

PairKernel Kernel(const py::handle& value) {
  if (!PyUnicode_Check(value.ptr()))
    throw py::type_error("kernel must be one of " + KernelChoices() + ", not " + Shown(value) + ".");
  const std::string name = value.cast<std::string>();
  PairKernel kernel = PairKernel::Auto;
  switch (CheckKernel(name, kernel)) {
    case KernelRule::NotBuilt:
      throw BadValue("kernel must be one of " + KernelChoices() + ", not " + Shown(value) + ".");
    case KernelRule::NotOnThisProcessor:
      throw BadValue("kernel " + name + " needs instructions this processor lacks; leave it at auto.");
    case KernelRule::Runs: break;
  }
  return kernel;
}

py::array_t<double> Copy(PySession& s, void (SessionAdapter::*take)(double*) const) {
  Use use(s);
  py::array_t<double> out({static_cast<py::ssize_t>(s.galaxy.StarCount()), py::ssize_t{3}});
  (s.galaxy.*take)(out.mutable_data());
  return out;
}

const char* const ModuleDoc = R"(Galaxy's simulation as a Python module.

A Session is one galaxy, driven as the windows and batch mode drive it: the same
physics down to the last bit, the same snapshot files and definitions log. The
stars come and go as numpy arrays of float64, one row (x, y, z) per star.

    import galaxy
    s = galaxy.Session(seed=7)
    s.new_galaxy(stars=500)
    s.tick(100)
    print(s.frame, s.star_count, s.figures()["kinetic"])
    s.save_state("run.txt")

Errors: TypeError for an argument of the wrong type (2.5 or "20" stars),
BadInput (a ValueError) for a value that cannot be used (-1 stars, a NaN
gravity, a file that is no snapshot), OSError (with errno and filename) for a
file that cannot be read or written, SessionBusy (a RuntimeError) for a
session used by two threads at once. A call that raises
leaves the session as it was, except where its documentation says otherwise.
)";

const char* const SessionDoc = R"(One galaxy: its stars, its run (frame, hours, gravity) and its log.

seed     a whole number from 0 to 2**64 - 1 that makes new_galaxy reproducible
         (the galaxies of batch mode's --seed); None seeds from the clock.
threads  threads the gravity step may use, 0 (every core) to 256. The results
         are the same bits whatever the number.
kernel   the code that computes the pulls: "auto" (the fastest this CPU runs) or
         one of the built kernels; every one gives the same bits.

Until new_galaxy, open_state or set_stars there is no galaxy: no stars, and
tick computes nothing. A session is used by one thread at a time; several
sessions run in several threads at once, since tick releases the GIL.
)";

}  // namespace
}  // namespace galaxy::python


namespace galaxy::python {
namespace {

// Replay: a recorded run's series, and its frames as sessions.

const char* const SeriesDoc = R"(A recorded run, opened to go to any of its frames exactly.

Series(file, threads=0, cache_mb=256)

file      the run's --save FILE ("run.txt"), one of its checkpoints
          ("run-00000500.txt"), its state file ("run.txt.state") or a
          galaxy-sweep run's folder.
threads   threads that compute the frames, 0 (every core) to 256; the bits
          never depend on it.
cache_mb  megabytes of frames kept once computed, so that going back inside a
          stretch computes nothing again.

Frame F is computed from the newest checkpoint at or before it (frame 0 from
the run's seed and definition, or the snapshot it opened): at(F) gives the
Session the run was at frame F, with the same bits. Iterating gives the
sessions of frames 0 to last_frame; range(start, stop, step) those of a stretch.
BadInput (a ValueError) when there is no series or a frame cannot be reached.
)";

struct PySeries {
  PySeries(const std::string& name, int threads, std::size_t cacheBytes)
      : series(name, threads, cacheBytes), threads(threads) {}
  std::mutex busy;
  SeriesAdapter series;
  int threads;
};

std::unique_ptr<PySession> FrameSession(PySeries& s, std::int64_t frame) {
  std::unique_lock<std::mutex> lock(s.busy, std::try_to_lock);
  if (!lock.owns_lock()) throw Busy();
  SessionSetup setup;
  setup.threads = s.threads;
  auto session = std::make_unique<PySession>(setup);
  py::gil_scoped_release free;  // the frames in between are computed here
  s.series.Into(frame, session->galaxy);
  return session;
}

/// The sessions of frames start, start + step, ... before stop.
struct PyFrames {
  py::object owner;  // keeps the series alive
  PySeries* series;
  std::int64_t next, stop, step;
};

void BindSeries(py::module_& m) {
  py::class_<PyFrames>(m, "_Frames")
      .def("__iter__", [](PyFrames& f) -> PyFrames& { return f; }, "__iter__(self, /)\n--\n\n")
      .def("__next__", [](PyFrames& f) {
        if ((f.step > 0 && f.next >= f.stop) || (f.step < 0 && f.next <= f.stop)) throw py::stop_iteration();
        const std::int64_t frame = f.next;
        f.next += f.step;
        return FrameSession(*f.series, frame);
      }, "__next__(self, /)\n--\n\nThe next frame's session.");
  py::class_<PySeries>(m, "Series", SeriesDoc)
      .def(py::init([](const py::object& file, const py::object& threads, const py::object& cacheMb) {
             const std::string name = FileName(file, "file");
             const int t = static_cast<int>(Whole(threads, "threads", 0, MaxStepThreads));
             const auto mb = static_cast<std::size_t>(Whole(cacheMb, "cache_mb", 0, 1 << 20));
             py::gil_scoped_release free;
             return new PySeries(name, t, mb << 20);
           }),
           "file"_a, "threads"_a = 0, "cache_mb"_a = 256,
           "__init__(self, /, file, threads=0, cache_mb=256)\n--\n\nOpens the recorded run `file`; "
           "BadInput when it is no series.")
      .def_property_readonly(
          "frames",
          [](PySeries& s) {
            py::list l;
            for (const std::int64_t f : s.series.Checkpoints()) l.append(f);
            return l;
          },
          "The frames of the checkpoints that can be opened, ascending (a list of int).")
      .def_property_readonly(
          "last_frame", [](PySeries& s) { return s.series.LastFrame(); },
          "The last frame of the run (its newest checkpoint's when it was stopped early).")
      .def_property_readonly(
          "options",
          [](PySeries& s) {
            py::dict d;
            for (const auto& [name, value] : s.series.Options()) d[py::str(name)] = value;
            return d;
          },
          "The options the run was made with, as its state file keeps them (a dict of str).")
      .def_property_readonly(
          "notes",
          [](PySeries& s) {
            py::list l;
            for (const std::string& n : s.series.Notes()) l.append(n);
            return l;
          },
          "What was passed over (a checkpoint cut short or missing), as sentences.")
      .def(
          "at",
          [](py::object self, const py::object& frame) {
            PySeries& s = self.cast<PySeries&>();
            return FrameSession(s, Whole(frame, "frame", 0, std::numeric_limits<long long>::max()));
          },
          "frame"_a,
          R"(at(self, /, frame)
--

A new Session at frame `frame` of the run: its stars, frame count, gravity and
culling are the run's at that frame, so positions, save_state and tick work as
on the run itself (save_state writes the bytes the run saved at that frame).)")
      .def(
          "range",
          [](py::object self, const py::object& start, const py::object& stop, const py::object& step) {
            PySeries& s = self.cast<PySeries&>();
            const long long big = std::numeric_limits<long long>::max();
            const std::int64_t a = Whole(start, "start", 0, big);
            const std::int64_t b = stop.is_none() ? s.series.LastFrame() + 1 : Whole(stop, "stop", -1, big);
            const std::int64_t c = Whole(step, "step", -big, big);
            if (c == 0) throw BadValue("step must not be 0.");
            return PyFrames{self, &s, a, b, c};
          },
          "start"_a = 0, "stop"_a = py::none(), "step"_a = 1,
          R"(range(self, /, start=0, stop=None, step=1)
--

The sessions of frames start, start + step, ... up to but not including stop
(None: the last frame included), as range() counts; a negative step goes back,
from frames kept in the cache.)")
      .def(
          "__iter__",
          [](py::object self) {
            PySeries& s = self.cast<PySeries&>();
            return PyFrames{self, &s, 0, s.series.LastFrame() + 1, 1};
          },
          "__iter__(self, /)\n--\n\nThe sessions of frames 0 to last_frame.")
      .def(
          "__repr__",
          [](PySeries& s) {
            return "<galaxy.Series " + s.series.Save() + " frames 0 to " + std::to_string(s.series.LastFrame()) + ">";
          },
          "__repr__(self, /)\n--\n\nThe run's name and its frames.");
}

}  // namespace
}  // namespace galaxy::python

using galaxy::python::PySession;
using galaxy::python::Use;

PYBIND11_MODULE(galaxy, m) {
  using namespace galaxy;
  using namespace galaxy::python;
  m.doc() = ModuleDoc;
  // The docstrings carry the signatures as a Python user writes them, not pybind11's `object`s,
  // in the form CPython reads for a built-in's __text_signature__ (a first line "name(...)",
  // then "--"), so that inspect.signature and help() show them and __doc__ leaves them out.
  py::options options;
  options.disable_function_signatures();
  m.attr("__version__") = GALAXY_VERSION;
  // A file size limit (ulimit -f) is a write that fails with EFBIG, not a signal that ends the
  // interpreter (Python ignores it too, but an embedding program may not).
  std::signal(SIGXFSZ, SIG_IGN);
  m.attr("STAR_CAPACITY") = StarCapacity;

  static py::exception<BadValue> badInput(m, "BadInput", PyExc_ValueError);
  badInput.doc() = "A value the simulation cannot use (a ValueError). The session is unchanged.";
  static py::exception<Busy> busy(m, "SessionBusy", PyExc_RuntimeError);
  busy.doc() = "The session is in a call from another thread (a RuntimeError).";
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const BadValue& e) {
      badInput(e.what());
    } catch (const Busy& e) {
      busy(e.what());
    } catch (const FileFault& e) {
      // OSError(errno, strerror, filename) becomes FileNotFoundError, IsADirectoryError, ... by
      // itself; the session's sentence goes along as a note.
      py::object name = py::module_::import("os").attr("fsdecode")(py::bytes(e.File()));
      py::object error = py::reinterpret_steal<py::object>(
          PyObject_CallFunction(PyExc_OSError, "isO", e.Error(), std::strerror(e.Error()), name.ptr()));
      if (!error) return;  // the call set its own error
      error.attr("add_note")(e.what());
      PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    }
  });

  py::class_<PySession>(m, "Session", SessionDoc)
      .def(py::init([](const py::object& seed, const py::object& threads, const py::object& kernel) {
             SessionSetup setup;
             if (!seed.is_none()) setup.seed = Seed(seed);
             setup.threads = static_cast<int>(Whole(threads, "threads", 0, MaxStepThreads));
             setup.kernel = Kernel(kernel);
             return new PySession(setup);
           }),
           "seed"_a = py::none(), "threads"_a = 0, "kernel"_a = "auto",
           "__init__(self, /, seed=None, threads=0, kernel='auto')\n--\n\nA session without a galaxy; "
           "see help(galaxy.Session).")
      .def(
          "new_galaxy",
          [](PySession& s, const py::object& stars, const py::object& gravity, const py::object& spread) {
            const int n = static_cast<int>(Whole(stars, "stars", 0, StarCapacity));
            const double g = Finite(gravity, "gravity");
            const double side = Finite(spread, "spread");
            Use use(s);
            py::gil_scoped_release free;  // a log may be a pipe whose reader is slow to come
            s.galaxy.NewGalaxy(n, g, side);
          },
          "stars"_a = 20, "gravity"_a = 1.0, "spread"_a = 500.0,
          R"(new_galaxy(self, /, stars=20, gravity=1.0, spread=500.0)
--

Makes a new galaxy: `stars` stars at random in a cube of side `spread`
centred near the origin, all at rest, moved by the gravity constant `gravity`.

The frame count and the hours start from 0; with a log set by log_to the log
starts anew. With the session's seed the stars are those of
`galaxy --batch --stars N --gravity G --spread S --seed X`.

stars    a whole number from 0 to 10000 (default 20)
gravity  a finite number (default 1.0); negative gravity is allowed
spread   a finite number, world units (default 500.0)
)")
      .def(
          "open_state",
          [](PySession& s, const py::object& file, const py::object& gravity, const py::object& hours) {
            const std::string name = FileName(file, "file");
            const double g = Finite(gravity, "gravity");
            const double h = Finite(hours, "hours");
            Use use(s);
            py::gil_scoped_release free;
            s.galaxy.OpenState(name, g, h);
          },
          "file"_a, "gravity"_a = 1.0, "hours"_a = 0.0,
          R"(open_state(self, /, file, gravity=1.0, hours=0.0)
--

Loads a snapshot file (as save_state writes it, text or HDF5 by the name's
ending; an HDF5 file takes its stars from PartType1): its stars become the
galaxy, moved from now on by `gravity`; the frame count starts from 0 and the
hours from `hours`. As `galaxy --batch --open FILE --gravity G --hours H`.

The file is read and checked whole first: a file that cannot be read raises
OSError (FileNotFoundError, IsADirectoryError, PermissionError, ...), one that
is no snapshot raises BadInput, and either leaves the session as it was.
)")
      .def(
          "set_stars",
          [](PySession& s, const py::object& positions, const py::object& velocities) {
            auto p = Rows(positions, "positions");
            auto v = Rows(velocities, "velocities");
            if (p.shape(0) != v.shape(0))
              throw BadValue("positions and velocities must have as many rows, not " +
                             std::to_string(p.shape(0)) + " and " + std::to_string(v.shape(0)) + ".");
            if (p.shape(0) > StarCapacity)
              throw BadValue("A galaxy holds at most " + std::to_string(StarCapacity) +
                             " stars, not " + std::to_string(p.shape(0)) + ".");
            Use use(s);
            s.galaxy.SetStars(p.data(), v.data(), static_cast<int>(p.shape(0)));
          },
          "positions"_a, "velocities"_a,
          R"(set_stars(self, /, positions, velocities)
--

Makes the stars those of the arrays: row i of `positions` is star i's
x, y, z (world units), row i of `velocities` its vx, vy, vz (world units per
frame). Both (n, 3), n from 0 to 10000, anything numpy turns into float64
(lists, arrays of ints or floats); the values are taken as they are, infinities
and NaN too, as a snapshot file may hold them.

On a running galaxy only the stars change: the frame count, the hours, the
gravity and the log go on. Without a galaxy one is started as new_galaxy
(stars=0, gravity=1.0) starts it, then given these stars; call new_galaxy with
stars=0 first for another gravity. Ticks then give the very bits that
`galaxy --batch --open` of a snapshot with these numbers gives.
)")
      .def(
          "tick",
          [](PySession& s, const py::object& frames) {
            const long long k = Whole(frames, "frames", 0, std::numeric_limits<long long>::max());
            Use use(s);
            Interrupts interrupts;
            std::int64_t done = 0;
            {
              py::gil_scoped_release free;
              done = s.galaxy.Tick(k, std::ref(interrupts));
            }
            interrupts.Raise();
            return done;
          },
          "frames"_a = 1,
          R"(tick(self, /, frames=1)
--

Computes `frames` frames and returns how many it computed: `frames`, or
0 when there is no galaxy yet. Each frame is one step of the gravity step, then
culling when it is on, then (every `every` frames) a line of the log.

The GIL is released while the frames run, so other threads (with sessions of
their own) run meanwhile. Ctrl-C stops it between two frames (KeyboardInterrupt;
the frames computed so far are kept). A log line that cannot be written raises
OSError after its frame, and logging is off from then on.
)")
      .def(
          "save_state",
          [](PySession& s, const py::object& file) {
            const std::string name = FileName(file, "file");
            Use use(s);
            py::gil_scoped_release free;
            s.galaxy.SaveState(name);
          },
          "file"_a,
          R"(save_state(self, /, file)
--

Writes the live stars to the snapshot file `file`: the bytes that
`galaxy --batch ... --save FILE` writes for the same galaxy; HDF5 in the
layout yt and h5py read for a name ending .hdf5 or .h5. The file is
replaced only once the new one is complete. BadInput without a galaxy or when
`file` is the log being written; OSError when it cannot be written.
)")
      .def(
          "log_to",
          [](PySession& s, const py::object& file, const py::object& every) {
            // The cadence of --log-every: 1 or less a line every frame, 2.5 every third.
            const double e = Finite(every, "every");
            std::optional<std::string> name;
            if (!file.is_none()) name = FileName(file, "file");
            Use use(s);
            py::gil_scoped_release free;
            s.galaxy.LogTo(name, e);
          },
          "file"_a, "every"_a = 100,
          R"(log_to(self, /, file, every=100)
--

Starts the definitions log `file` (emptied, or created): every `every`
frames a line with every star's six numbers rounded down to tenths, as
`galaxy --batch --log FILE --log-every F` (1 or less: every frame; a fraction
above 1: every `every` frames rounded up). On a running galaxy the log starts at
once and counts `every` frames from here; otherwise with the next new_galaxy,
open_state or set_stars. log_to(None) stops logging.
)")
      .def_property(
          "culling",
          [](PySession& s) {
            Use use(s);
            return s.galaxy.Culling();
          },
          [](PySession& s, const py::object& on) {
            const int truth = PyObject_IsTrue(on.ptr());
            if (truth < 0) throw py::error_already_set();
            Use use(s);
            s.galaxy.SetCulling(truth != 0);
          },
          R"(Whether escaped stars are removed after every frame (True at start):
a star beyond 50000 world units from the origin on any axis leaves the galaxy,
and the rows above it move down. See docs/physics.md for its exact rule.)")
      .def_property_readonly(
          "frame",
          [](PySession& s) {
            Use use(s);
            return s.galaxy.Frame();
          },
          "Frames computed since the galaxy was made or loaded.")
      .def_property_readonly(
          "hours",
          [](PySession& s) {
            Use use(s);
            return s.galaxy.Hours();
          },
          "Wall-clock hours the galaxy has run (from open_state's `hours` when loaded).")
      .def_property_readonly(
          "star_count",
          [](PySession& s) {
            Use use(s);
            return s.galaxy.StarCount();
          },
          "Live stars: the rows of positions and velocities.")
      .def_property_readonly(
          "gravity",
          [](PySession& s) {
            Use use(s);
            return s.galaxy.Gravity();
          },
          "The gravity constant of the galaxy (0.0 before the first one).")
      .def_property_readonly(
          "log_file",
          [](PySession& s) -> py::object {
            Use use(s);
            const auto file = s.galaxy.LogFile();
            if (!file) return py::none();
            return py::module_::import("os").attr("fsdecode")(py::bytes(*file));
          },
          "The definitions log's file name, or None while logging is off.")
      .def_property_readonly(
          "positions", [](PySession& s) { return Copy(s, &SessionAdapter::Positions); },
          R"((n, 3) float64 array of the live stars' x, y, z, world units.

A fresh copy at every read, yours to keep and change: culling moves rows and
removes stars, so a view into the session's table would show other stars after
the next tick. (At 10000 stars a copy takes some 10 to 25 microseconds, a frame
about 0.1 s on 15 cores; see docs/python.md.) To change the stars, pass the
arrays to set_stars.)")
      .def_property_readonly(
          "velocities", [](PySession& s) { return Copy(s, &SessionAdapter::Velocities); },
          "(n, 3) float64 array of the live stars' vx, vy, vz, world units per frame; a fresh copy, as positions.")
      .def(
          "figures",
          [](PySession& s) {
            FrameFigures f;
            {
              Use use(s);
              f = s.galaxy.Figures();
            }
            py::dict d;
            d["frame"] = f.frame;
            d["stars"] = f.stars;
            d["hours"] = f.hours;
            d["px"] = f.px;
            d["py"] = f.py;
            d["pz"] = f.pz;
            d["cx"] = f.cx;
            d["cy"] = f.cy;
            d["cz"] = f.cz;
            d["kinetic"] = f.kinetic;
            d["vmax"] = f.vmax;
            return d;
          },
          R"(figures(self, /)
--

A dict of the figures of the galaxy as it stands, as a row of batch mode's
--stats CSV: frame, stars, hours; px, py, pz, the momentum (sum of the
velocities, every star weighing 1); cx, cy, cz, the centre (mean position, NaN
without stars); kinetic, half the sum of the squared speeds; vmax, the largest
speed. Sums are compensated, so they are the same bits on every run.)")
      .def(
          "__repr__",
          [](PySession& s) {
            Use use(s);
            if (!s.galaxy.HasGalaxy()) return std::string("<galaxy.Session, no galaxy yet>");
            return "<galaxy.Session frame=" + std::to_string(s.galaxy.Frame()) +
                   " stars=" + std::to_string(s.galaxy.StarCount()) + " gravity=" + NumText(s.galaxy.Gravity()) + ">";
          },
          "__repr__(self, /)\n--\n\nThe frame, the star count and the gravity, or that there is no galaxy yet.");

  // A whole run (python/run_call.cpp), on a session of its own or one handed in.
  DefineRun(m, [](const py::handle& h) {
    if (!py::isinstance<PySession>(h))
      throw py::type_error("session must be a galaxy.Session, not " + Shown(h) + ".");
    PySession& s = h.cast<PySession&>();
    std::unique_lock<std::mutex> lock(s.busy, std::try_to_lock);
    if (!lock.owns_lock()) throw Busy();
    return HeldSession{&s.galaxy, std::move(lock)};
  });

  // Replay of a recorded series (python/series_adapter.cpp).
  BindSeries(m);
}
