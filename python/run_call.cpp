/*
 * Gives Python a run() function that carries out a whole batch run from keyword arguments and
 * returns its report as a dict. Read looks each keyword up in the options table, converts its
 * value with a helper that throws BadValue when it does not fit, and fills a run definition. The
 * function that DefineRun registers then checks that definition, plans, prepares and runs it,
 * strictly in that order. The frames run without the GIL, while PythonStop takes it back briefly
 * to notice Ctrl-C. Everything else here handles Python objects or exceptions and needs the GIL
 * held.
 */
#include "python/run_call.h"

#include <pybind11/numpy.h>

#include <csignal>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "run/options_table.h"
#include "run/run.h"
#include "session/session.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace galaxy::python {
namespace {

// Uses Python's repr, so a message can tell the text '5' from the number 5.
std::string Shown(const py::handle& value) { return py::repr(value).cast<std::string>(); }

// The keyword of an option: its name with underscores for dashes.
std::string Keyword(std::string_view option) {
  std::string k(option);
  for (char& c : k)
    if (c == '-') c = '_';
  return k;
}

// Reads a limit from the table's text. An empty or unreadable text leaves the fallback in place,
// because from_chars does not touch its output on failure.
template <typename Int>
Int Bound(std::string_view text, Int otherwise) {
  Int v = otherwise;
  if (!text.empty()) std::from_chars(text.data(), text.data() + text.size(), v);
  return v;
}

// A whole number in the row's range: ints and numpy's integers, never a float or a bool.
template <typename Int>
Int WholeOf(const py::handle& value, const OptionRow& row) {
  // An empty limit falls back to the type's own: for std::uint64_t, no min and no max gives 0 to
  // 2**64 - 1.
  const Int low = Bound<Int>(row.min, std::numeric_limits<Int>::min());
  const Int high = Bound<Int>(row.max, std::numeric_limits<Int>::max());
  // Built before any check, since each of the refusals below uses it; the value's repr therefore
  // runs for good values too.
  const std::string message = Keyword(row.name) + " must be a whole number from " + std::to_string(low) +
                              (row.max.empty() ? " on" : " to " + std::to_string(high)) + ", not " +
                              Shown(value) + ".";
  // Python's bool is a subclass of int, so True would otherwise pass PyNumber_Index as 1.
  if (PyBool_Check(value.ptr())) throw BadValue(message);
  PyObject* index = PyNumber_Index(value.ptr());
  if (!index) {
    // The Python error must be cleared before a C++ exception takes its place, or it would stay
    // pending in the interpreter.
    PyErr_Clear();
    throw BadValue(message);
  }
  // PyNumber_Index returns a new reference; stealing it hands that one reference to the object,
  // which drops it on every way out.
  const py::object whole = py::reinterpret_steal<py::object>(index);
  // Through its text, so that 2**64 - 1 and -1 are told apart from an overflow alike.
  const std::string text = py::str(whole).cast<std::string>();
  Int v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  // For an unsigned Int, "-1" fails to parse and 18446744073709551616 is out of range, so both are
  // refused rather than wrapped. The end pointer check makes sure the whole text was read.
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || v < low || v > high)
    throw BadValue(message);
  return v;
}

// Takes what Python can turn into a float, numpy scalars included, but no bool or text. Only
// finiteness is checked here; the row's min and max are not consulted.
double NumberOf(const py::handle& value, const OptionRow& row) {
  const std::string message = Keyword(row.name) + " must be a finite number, not " + Shown(value) + ".";
  if (PyBool_Check(value.ptr()) || PyUnicode_Check(value.ptr()) || PyBytes_Check(value.ptr()))
    throw BadValue(message);
  const double v = PyFloat_AsDouble(value.ptr());
  // -1.0 is both a legal value and PyFloat_AsDouble's error mark, so only a pending exception
  // tells them apart. An int too large for a double, such as 10**400, ends here too.
  if (v == -1.0 && PyErr_Occurred()) {
    PyErr_Clear();
    throw BadValue(message);
  }
  if (!std::isfinite(v)) throw BadValue(message);
  return v;
}

// os.fsencode turns str, bytes and path objects into the bytes the file system uses, so names that
// are not valid UTF-8 survive. FigureArrays undoes this with fsdecode.
std::string FileOf(const py::handle& value, const OptionRow& row) {
  std::string name;
  try {
    name = py::module_::import("os").attr("fsencode")(value).cast<std::string>();
  } catch (const py::error_already_set&) {
    throw BadValue(Keyword(row.name) + " must be a file name (str, bytes or os.PathLike), not " +
                   Shown(value) + ".");
  }
  if (name.empty()) throw BadValue(Keyword(row.name) + " needs a file name, not an empty one.");
  return name;
}

// The match is exact, case included, against the choices the table lists, and the message names
// them in the table's order.
std::string ChoiceOf(const py::handle& value, const OptionRow& row) {
  const std::vector<std::string> choices = OptionChoices(row);
  std::string listed;
  for (const std::string& c : choices) listed += (listed.empty() ? "" : ", ") + c;
  const std::string message = Keyword(row.name) + " must be one of " + listed + ", not " + Shown(value) + ".";
  if (!PyUnicode_Check(value.ptr())) throw BadValue(message);
  const std::string word = value.cast<std::string>();
  for (const std::string& c : choices)
    if (c == word) return word;
  throw BadValue(message);
}

// Only Python's own True and False pass: 1, 0 and numpy's bool are refused. True is a single
// object, so comparing pointers is enough.
bool FlagOf(const py::handle& value, const OptionRow& row) {
  if (!PyBool_Check(value.ptr()))
    throw BadValue(Keyword(row.name) + " must be True or False, not " + Shown(value) + ".");
  return value.ptr() == Py_True;
}

// A problem as the module's exceptions, as session_adapter raises them.
[[noreturn]] void Raise(const Problem& p) {
  // A system error number wins and becomes a FileFault with that number. Other trouble that is not
  // bad input has no number of its own and is given EIO.
  if (p.error != 0) throw FileFault(p.error, p.file, p.message);
  if (p.trouble != Trouble::BadInput) throw FileFault(EIO, p.file, p.message);
  throw BadValue(p.message);
}

// The options given, read into a definition the way batch mode reads its command line.
struct Given {
  RunDef def = DefaultRunDef();
  std::set<std::string> names;  // the options given, by the table's names
  bool figures = false;
  py::object session = py::none();
};

// Converts and checks in one pass over the keywords, then applies the rules that need the full set
// of names. Any exception abandons the half-filled definition.
Given Read(const py::kwargs& kwargs) {
  Given g;
  RunDef& d = g.def;
  Recording& r = d.recording;
  for (const auto& [key, value] : kwargs) {
    const std::string k = key.cast<std::string>();
    if (k == "session") {
      g.session = py::reinterpret_borrow<py::object>(value);
      continue;
    }
    if (k == "figures") {
      // Any object with a truth value is accepted here, unlike the table's flags. A negative
      // result means its truth test raised, and that Python exception is passed on.
      const int truth = PyObject_IsTrue(value.ptr());
      if (truth < 0) throw py::error_already_set();
      g.figures = truth != 0;
      continue;
    }
    // The table spells names with dashes, so save_every is looked up as save-every. A keyword that
    // already has a dash, possible through **{"save-every": 5}, is refused below although its row
    // exists.
    std::string name = k;
    for (char& c : name)
      if (c == '_') c = '-';
    const OptionRow* row = FindOption(name);
    // --quiet and --json are how batch mode prints; run() returns.
    // A replay is Series, not run().
    if (!row || row->name == "quiet" || row->name == "json" || row->use == OptionUse::Replay ||
        k.find('-') != std::string::npos)
      throw py::type_error("run() got an unexpected keyword argument '" + k + "'");
    // None is an option not given, as its default.
    if (value.is_none()) continue;
    // Recorded only after the None check, so frames=None counts as missing and open=None does not
    // clash with stars.
    g.names.insert(name);
    const OptionRow& o = *row;
    if (name == "frames") d.frames = WholeOf<std::int64_t>(value, o);
    else if (name == "stars") d.galaxy.stars = WholeOf<int>(value, o);
    else if (name == "gravity") d.galaxy.gravity = NumberOf(value, o);
    else if (name == "spread") d.galaxy.spread = NumberOf(value, o);
    else if (name == "seed") d.seed = WholeOf<std::uint64_t>(value, o);
    else if (name == "open") d.open = FileOf(value, o);
    else if (name == "hours") d.hours = NumberOf(value, o);
    else if (name == "save") r.save = FileOf(value, o);
    else if (name == "save-every") r.saveEvery = WholeOf<std::int64_t>(value, o);
    else if (name == "resume") d.resume = FlagOf(value, o);
    else if (name == "log") d.log = FileOf(value, o);
    else if (name == "log-every") d.galaxy.logEvery = NumberOf(value, o);
    else if (name == "stats") r.stats = FileOf(value, o);
    else if (name == "stats-every") r.statsEvery = WholeOf<std::int64_t>(value, o);
    else if (name == "picture") r.picture = FileOf(value, o);
    else if (name == "pictures-every") r.picturesEvery = WholeOf<std::int64_t>(value, o);
    else if (name == "picture-size") r.pictureSide = WholeOf<int>(value, o);
    else if (name == "view") r.perspective = ChoiceOf(value, o) == "perspective";
    else if (name == "video") r.video = FileOf(value, o);
    else if (name == "no-cull") d.culling = !FlagOf(value, o);
    else if (name == "threads") d.threads = WholeOf<int>(value, o);
    else if (name == "kernel") {
      const std::string word = ChoiceOf(value, o);
      if (CheckKernel(word, d.kernel) != KernelRule::Runs)
        throw BadValue("kernel " + word + " needs instructions this processor lacks; leave it at auto.");
    } else if (name == "check") d.check = FlagOf(value, o);
    else throw py::type_error("run() got an unexpected keyword argument '" + k + "'");
  }
  // A TypeError, as Python gives for a missing required argument.
  if (!g.names.count("frames")) throw py::type_error("run() needs frames=K, the frames to compute");
  // The rules between options, as the command line has them.
  for (const OptionRow& row : OptionsTable()) {
    // The rules look at which names were given, not at values, so an option passed with its
    // default value still has to meet them.
    if (!g.names.count(std::string(row.name))) continue;
    for (std::string_view needed : row.needs)
      if (!g.names.count(std::string(needed)))
        throw BadValue(Keyword(row.name) + " needs " + Keyword(needed) + ".");
  }
  // A given seed clashes with open even when it equals the default, because the name alone
  // decides.
  if (d.open)
    for (const char* own : {"stars", "spread", "seed"})
      if (g.names.count(own))
        throw BadValue(std::string(own) + " cannot be used with open (a snapshot brings its own stars).");
  // Either picture or video is enough here. The needs lists above demand every name they hold, so
  // they cannot express this choice.
  if (!r.picture && !r.video)
    for (const char* own : {"pictures-every", "picture-size", "view"})
      if (g.names.count(own)) throw BadValue(Keyword(own) + " needs picture or video.");
  if (g.figures && !r.stats) throw BadValue("figures=True needs stats, the file the figures are written to.");
  return g;
}

// Ctrl-C between two frames: the frames run without the GIL and take it back now and then to
// let Python look for a signal, which the run takes as batch mode takes SIGINT.
class PythonStop final : public StopSource {
 public:
  int Signal() const override {
    // Once a stop has been seen the answer stays the same, and the GIL is no longer taken for it.
    if (signal_) return signal_;
    const auto now = std::chrono::steady_clock::now();
    // Limits the cost of taking the GIL: with frames of 1 ms, about one call in a hundred gets
    // past this line. The clock starts when the object is made, so the first 100 ms answer 0.
    if (now - last_ < std::chrono::milliseconds(100)) return 0;
    last_ = now;
    py::gil_scoped_acquire gil;
    // Runs the pending Python signal handlers, which Python does only in its main thread. Nonzero
    // means a handler raised an exception.
    if (PyErr_CheckSignals() != 0) {
      // Raised again, as a KeyboardInterrupt with the report, once the run has finished.
      PyErr_Clear();
      signal_ = SIGINT;
    }
    return signal_;
  }
  // The number is ignored because SIGINT is the only signal this class reports.
  std::string Name(int) const override { return "SIGINT"; }

 private:
  mutable int signal_ = 0;
  mutable std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

std::string Words(const Problem& p) { return p.message; }

// Goes through the JSON text instead of building a dict by hand, so both forms hold the same
// fields. The text is passed as bytes, which json.loads decodes itself.
py::dict Report(const RunDef& def, const RunReport& report) {
  const std::string json = ReportJson(def, report, Words, GALAXY_VERSION);
  return py::module_::import("json").attr("loads")(py::bytes(json));
}

// The figures CSV as one array per column, by the columns' names.
py::dict FigureArrays(const std::string& stats) {
  py::module_ np = py::module_::import("numpy");
  const py::object name = py::module_::import("os").attr("fsdecode")(py::bytes(stats));
  // The column names come from the file's header line. Without ndmin=1 a file with a single row of
  // figures would give a table of no dimensions, and scalars instead of arrays.
  const py::object table =
      np.attr("genfromtxt")(name, "delimiter"_a = ",", "names"_a = true, "dtype"_a = "float64", "ndmin"_a = 1);
  py::dict columns;
  for (const py::handle column : table.attr("dtype").attr("names"))
    columns[column] = np.attr("ascontiguousarray")(table[column]);
  return columns;
}

// The blank line at the end separates this text from the option list that RunDocumentation
// appends.
const char* const RunDoc = R"(run(*, frames, **options)
--

A whole run as `galaxy --batch` makes it, with the same keywords as its options
(dashes as underscores; each listed below with its help). The files are the bytes batch mode writes with the same options, checkpoints
and their state file included, so resume=True carries on a run that either
started. Every file is checked, and claimed, before the first frame.

Returns what --json prints, as a dict; figures=True adds "figures", the
stats CSV as one numpy array per column. session=Session runs on that session:
the run's galaxy is made or opened in it and left there afterwards.

Ctrl-C stops the run after the frame under way, as SIGINT stops batch mode:
the snapshot and a checkpoint of that frame are saved, and KeyboardInterrupt is
raised with the dict as its `report`. BadInput for an option that cannot be
used, OSError for a file that cannot be written.

)";

// The docstring with every keyword of the table and its help.
std::string RunDocumentation() {
  std::string doc = RunDoc;
  for (const OptionRow& row : OptionsTable()) {
    // Leaves out the same rows that Read refuses; the two conditions must change together.
    if (row.name == "quiet" || row.name == "json" || row.use == OptionUse::Replay) continue;
    const std::string k = Keyword(row.name);
    // Pads the keyword to 15 characters so the help lines up: frames gets 9 spaces, pictures_every
    // gets 1. Longer keywords still get one space.
    doc += k + std::string(k.size() < 15 ? 15 - k.size() : 1, ' ') + OptionHelp(row) + "\n";
  }
  return doc;
}

}  // namespace

// The function takes keywords only, so positional arguments are refused by pybind11 before the
// body runs.
void DefineRun(py::module_& m, SessionOf sessionOf) {
  // pybind11 keeps the pointer: the text lives as long as the module.
  static const std::string doc = RunDocumentation();
  m.def(
      "run",
      [sessionOf](const py::kwargs& kwargs) {
        Given given = Read(kwargs);
        const RunDef& def = given.def;
        // Checked before the session is asked for, so a bad definition never reaches it.
        if (const Result<> checked = CheckRunDef(def); !checked.ok()) Raise(checked.First());
        // Declared before the run, so it is destroyed after it; the run uses what the adapter
        // hands out. Without a session the adapter stays null.
        HeldSession held;
        if (!given.session.is_none()) held = sessionOf(given.session);
        RunReport report = ReportOf(def);
        Result<RunPlan> plan = Plan(def, report);
        if (!plan.ok()) Raise(plan.First());
        // A complete plan already carries its report, so no Run is built and the adapter's Ran is
        // not called.
        if (plan->complete) return Report(def, plan->report);
        RunEvents quiet;  // every problem and note comes back in the dict
        // The plan is moved from here and must not be read again below.
        galaxy::Run run(std::move(*plan), quiet, held.adapter ? &held.adapter->ForRun() : nullptr);
        if (const Result<> prepared = run.Prepare(); !prepared.ok()) Raise(prepared.First());
        PythonStop stop;
        // Declared outside the block so that the result outlives the stretch without the GIL.
        RunReport ran;
        {
          // Until this block ends no Python object may be touched, except by code that takes the
          // GIL first, as PythonStop does. The destructor takes it back even when an exception
          // leaves the block.
          py::gil_scoped_release free;
          ran = *run.Go(stop);
        }
        // Comes before anything below can raise, so the session is told of the run even if it was
        // stopped or met problems.
        if (held.adapter) held.adapter->Ran(def.culling, def.log, def.galaxy.logEvery);
        py::dict out = Report(def, ran);
        if (given.figures && ran.galaxyKnown && def.recording.stats) out["figures"] = FigureArrays(*def.recording.stats);
        // A stop goes ahead of any problems. The exception is built as an object first so that the
        // dict can be attached to it; error_already_set then picks up the pending exception.
        if (ran.signal) {
          py::object stopped = py::module_::import("builtins").attr("KeyboardInterrupt")(ran.stopped);
          stopped.attr("report") = out;
          PyErr_SetObject(PyExc_KeyboardInterrupt, stopped.ptr());
          throw py::error_already_set();
        }
        // Only the first problem is raised, in place of returning the dict.
        if (!ran.problems.empty()) Raise(ran.problems.front());
        return out;
      },
      doc.c_str());
}

}  // namespace galaxy::python
