/*
 * Builds the rows describing a run's options and derives from them what users and programs are
 * told: the help text, one option's help as a single line, and a JSON object written by hand.
 * Lookups and both writers go through OptionsTable, whose one vector is built on first use and not
 * changed afterwards, so the calls need no particular order. Pair kernel names are not fixed in
 * the rows: they are asked of the build and put in when the text is made. CheckKernel and
 * StepThreads stand apart from the table and turn a given kernel name or thread count into what
 * the computation uses.
 */
#include "run/options_table.h"

#include <cctype>

#include "core/machine.h"
#include "core/pair_kernel.h"

namespace galaxy {
namespace {

using K = OptionKind;
using U = OptionUse;

// The usage lines are the help's own text; OptionHelp reads the help of one option back from
// them, so the two cannot drift.
std::vector<OptionRow> MakeTable() {
  // The values are positional and follow OptionRow's members: name, kind, min, max, default,
  // usage, heading, series, writes, opens, needs, use, summary key and its place. A row may stop
  // early and takes the member defaults for the rest: "hours" ends after its needs, so it belongs
  // to a run only and has no summary key. The default is pasted into JSON as it stands, which is
  // why "view" holds "\"plan\"" with quotes of its own. The summary places are independent of the
  // row order: "frames" is the first row but has place 10.
  return {
      {"frames", K::Int, "0", "", "null", "", "", false, false, false, {}, U::Run, "frames", 10},
      {"stars", K::Int, "0", "10000", "20",
       "    --stars N        star count, at most 10000 (default 20)\n",
       "  A new galaxy (numbers as 12, -0.5 or 2e3):\n", true, false, false, {}, U::Run, "stars", 1},
      {"gravity", K::Number, "", "", "1", "    --gravity G      gravity constant (default 1)\n", "",
       true, false, false, {}, U::Run, "gravity", 2},
      {"spread", K::Number, "", "", "500",
       "    --spread S       side of the cube the stars start in (default 500)\n", "", true, false, false,
       {}, U::Run, "spread", 3},
      {"seed", K::Int, "0", "18446744073709551615", "null",
       "    --seed X         a whole number that makes the galaxy reproducible\n", "", true, false, false,
       {}, U::Run, "seed", 4},
      {"open", K::File, "", "", "null",
       "    --open FILE      load a snapshot instead of making a galaxy\n", "  Or a saved one:\n", true,
       false, true, {}, U::Run, "opened", 5},
      {"hours", K::Number, "", "", "0",
       "    --hours H        the hours its clock goes on from (default 0; needs --open)\n", "", true,
       false, false, {"open"}},
      {"save", K::File, "", "", "null",
       "    --save FILE      write the snapshot after the last frame (HDF5 when FILE ends .hdf5 or\n"
       "                     .h5)\n", "  What to keep:\n", false,
       true, false, {}, U::Both},
      {"save-every", K::Int, "1", "", "null",
       "    --save-every F   and every F frames FILE with the frame in its name (run-00000100.txt)\n",
       "", true, true, false, {"save"}},
      {"resume", K::Flag, "", "", "false",
       "    --resume         carry the run on from its newest checkpoint FILE-<frame>.txt (needs\n"
       "                     --save and --save-every); without one, start it\n",
       "", false, false, false, {"save", "save-every"}},
      {"log", K::File, "", "", "null", "    --log FILE       start a new definitions log\n", "", true,
       true},
      {"log-every", K::Number, "", "", "100",
       "    --log-every F    frames between two log lines (default 100; 1 or less: every frame,\n"
       "                     a fraction above 1: every F rounded up)\n",
       "", true, false, false, {}, U::Run, "log_every", 7},
      {"stats", K::File, "", "", "null",
       "    --stats FILE     the figures of every frame as CSV: momentum, centre, energy, ...\n", "",
       true, true, false, {}, U::Both},
      {"stats-every", K::Int, "1", "", "1", "    --stats-every F  a row every F frames instead\n", "",
       true, false, false, {"stats"}, U::Both},
      {"picture", K::File, "", "", "null",
       "    --picture FILE   the plan view after the last frame as a PNG file\n", "", true, true, false, {},
       U::Both},
      {"pictures-every", K::Int, "1", "", "null",
       "    --pictures-every F  and every F frames FILE with the frame in its name\n", "", true, false,
       false, {}, U::Both},
      {"picture-size", K::Int, "1", "8192", "854",
       "    --picture-size PX   the pictures' side (default 854, the Galaxy picture's)\n", "", true, false,
       false, {}, U::Both},
      {"view", K::Choice, "", "", "\"plan\"",
       "    --view plan|perspective  what the pictures show (default plan; perspective from\n"
       "                     the 3D Viewer's starting camera)\n",
       "", true, false, false, {}, U::Both},
      {"video", K::File, "", "", "null",
       "    --video FILE     a picture per frame (or per --pictures-every F) as .mp4, .webm or\n"
       "                     .mkv, encoded by ffmpeg\n",
       "", true, true, false, {}, U::Both},
      {"no-cull", K::Flag, "", "", "false", "    --no-cull        keep escaped stars\n",
       "  How to run:\n", true, false, false, {}, U::Run, "culling", 6},
      {"threads", K::Int, "0", "256", "0",
       "    --threads T      threads for the gravity step, 0 to 256 (default 0: every core)\n", "", false,
       false, false, {}, U::Both, "threads", 9},
      {"kernel", K::Choice, "", "", "\"auto\"",
       "    --kernel %KERNELS%\n"
       "                     the code that computes the pulls; every one gives the same bits\n"
       "                     (default auto: the fastest this CPU runs)\n",
       "", false, false, false, {}, U::Both, "kernel", 8},
      {"quiet", K::Flag, "", "", "false", "    --quiet          print nothing on success\n", "", false,
       false, false, {}, U::Both},
      {"json", K::Flag, "", "", "false", "    --json           print the summary as one JSON object\n",
       "", false, false, false, {}, U::Both},
      {"check", K::Flag, "", "", "false",
       "    --check          check the options, the files and the snapshot or checkpoint to\n"
       "                     open as a run would, and stop there: nothing is written\n",
       ""},
      // A recorded run made again: of the options above, the outputs, the team, --quiet and --json.
      {"replay", K::File, "", "", "null",
       "    --replay RUN     make frames of the recorded run RUN again, exactly: its --save FILE,\n"
       "                     a checkpoint of it, its state file or a galaxy-sweep run's folder\n",
       "\ngalaxy --batch --replay RUN (--at F | --from A --to B) [outputs] [options]\n"
       "  Instead of --frames: the outputs, --threads, --kernel, --quiet and --json above.\n",
       false, false, true, {}, U::Replay},
      {"at", K::Int, "0", "", "null",
       "    --at F           frame F: --save its snapshot, --picture its picture\n", "", false, false,
       false, {"replay"}, U::Replay},
      {"from", K::Int, "0", "", "null",
       "    --from A         with --to B, frames A to B as the run recorded them: the numbered\n"
       "                     pictures, the video and the figures, and frame B's snapshot and picture\n",
       "", false, false, false, {"replay"}, U::Replay},
      {"to", K::Int, "0", "", "null", "    --to B           the stretch's last frame (with --from A)\n", "",
       false, false, false, {"replay"}, U::Replay},
      {"cache-mb", K::Int, "0", "", "256",
       "    --cache-mb M     megabytes of frames kept once computed (default 256; 0: none)\n", "", false,
       false, false, {"replay"}, U::Replay},
  };
}

// Goes before the rows and shows --frames itself, whose row has an empty usage text.
const char* const Synopsis =
    "galaxy --batch --frames K [options]\n"
    "  Runs K frames without a window and saves or logs what they did.\n";

// Names the options that have no row, so they appear in --help but not in the JSON object.
const char* const Trailer =
    "  And:\n"
    "    --help, -h       print this help and stop\n"
    "    --version, -V    print the version and stop\n"
    "    --options-json   with --batch: every option above as one JSON object, for programs\n"
    "  Options take their value as --frames 5 or --frames=5; -- ends the options.\n"
    "  SIGINT, SIGTERM or SIGHUP ends the run after the frame under way, saving as at its\n"
    "  last frame (and a checkpoint of that frame); a second one ends it at once.\n"
    "  Exit status: 0 success, 2 a bad option or bad input, 1 a file could not be written,\n"
    "  128 + the signal's number when a signal stopped the run (130, 143, 129).\n";

// Replaces the first occurrence only; a text without the mark comes back unchanged.
std::string Replaced(std::string text, std::string_view mark, const std::string& by) {
  if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, mark.size(), by);
  return text;
}

// The word OptionsJson gives as an option's "value".
const char* KindName(OptionKind k) {
  switch (k) {
    case K::Int: return "int";
    case K::Number: return "number";
    case K::File: return "file";
    case K::Choice: return "choice";
    case K::Text: return "text";
    case K::Flag: return "flag";
  }
  // Reached only by a number that is none of the enumerators. As the switch has no default label,
  // a compiler's switch warning can point out a new kind that lacks a case.
  return "text";
}

// Returns a finished JSON array, quotes and brackets included, so OptionsJson appends it without
// JsonString.
const char* Modes(OptionUse use) {
  switch (use) {
    case U::Run: return "[\"run\"]";
    case U::Replay: return "[\"replay\"]";
    case U::Both: return "[\"run\",\"replay\"]";
  }
  return "[]";
}

}  // namespace

// The local static is initialised once, even when threads make the first call together. The rows
// then stay where they are, so the pointers FindOption hands out remain valid for the rest of the
// run.
const std::vector<OptionRow>& OptionsTable() {
  static const std::vector<OptionRow> table = MakeTable();
  return table;
}

// Compares whole names, case included: "save" does not find "save-every", and "--save" finds
// nothing.
const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& row : OptionsTable())
    if (row.name == name) return &row;
  return nullptr;
}

// Keeps the order of BuiltPairKernels, with a bar before each name but the first, so one kernel
// alone gives no bar.
std::string KernelNames() {
  std::string names;
  for (PairKernel k : BuiltPairKernels()) {
    if (!names.empty()) names += '|';
    names += PairKernelName(k);
  }
  return names;
}

// `kernel` is set only when the answer is Runs; otherwise the caller's value is left as it was. A
// name that is no kernel at all is answered NotBuilt, the same as a known kernel this build lacks.
KernelRule CheckKernel(std::string_view name, PairKernel& kernel) {
  const std::optional<PairKernel> k = PairKernelFromName(std::string(name));
  bool built = false;
  // Testing `k` first keeps an unknown name's empty optional from being read. `built` can
  // therefore be true only when `k` holds a value, which the uses of *k below rely on.
  for (PairKernel b : BuiltPairKernels()) built = built || (k && b == *k);
  if (!built) return KernelRule::NotBuilt;
  if (!CpuRuns(*k)) return KernelRule::NotOnThisProcessor;
  kernel = *k;
  return KernelRule::Runs;
}

// The choices of "view" are written here as well as in its usage line, so the two must be changed
// together. A new Choice row needs a branch here, or OptionsJson lists it with an empty "choices"
// array.
std::vector<std::string> OptionChoices(const OptionRow& row) {
  if (row.name == "view") return {"plan", "perspective"};
  if (row.name == "kernel") {
    std::vector<std::string> names;
    for (PairKernel k : BuiltPairKernels()) names.emplace_back(PairKernelName(k));
    return names;
  }
  return {};
}

// Drops the leading words of the usage text and joins what is left with single blanks: "
// --gravity G      gravity constant (default 1)\n" gives "gravity constant (default 1)".
std::string OptionHelp(const OptionRow& row) {
  // This row's usage is empty, so the steps below would return an empty help.
  if (row.name == "frames") return "frames to compute (a run carried on counts from its first)";
  std::string words;
  std::string_view usage = row.usage;
  size_t i = 0;
  // Past the indent, the option and, for a valued one, its value's name.
  auto skipWord = [&] {
    while (i < usage.size() && usage[i] == ' ') ++i;
    while (i < usage.size() && usage[i] != ' ' && usage[i] != '\n') ++i;
  };
  skipWord();
  // A flag has no value name, so a second skip would eat the first word of its help. For "kernel"
  // the skipped word is %KERNELS%, which therefore never reaches the JSON help and needs no
  // replacing there. A value's name must be one word without blanks, as plan|perspective is.
  if (row.kind != K::Flag) skipWord();
  // A blank is only noted here and written once another character follows. The line break and
  // indent in "ends .hdf5 or\n                     .h5)" thus become one blank, and the final line
  // end leaves none behind.
  bool space = false;
  for (; i < usage.size(); ++i) {
    const char c = usage[i];
    if (c == ' ' || c == '\n') {
      // While no word has been taken yet, the padding before the help text is not noted, so the
      // result does not begin with a blank.
      space = !words.empty();
      continue;
    }
    if (space) words += ' ';
    space = false;
    words += c;
  }
  return words;
}

// A row's heading comes before its usage, so a group's title stands above the option that opens
// the group; moving that row moves the title with it.
std::string OptionsUsage() {
  std::string text = Synopsis;
  for (const OptionRow& row : OptionsTable()) {
    text += row.heading;
    text += row.usage;
  }
  // The mark is looked for in the synopsis and rows only, as the trailer is added after the
  // replacement.
  return Replaced(text, "%KERNELS%", KernelNames()) + Trailer;
}

// Strings pass through JsonString, while bounds, defaults and modes are appended raw because they
// are JSON already. A new row whose default is not valid JSON would make the whole object
// unreadable.
std::string OptionsJson(std::string_view version) {
  // An absent bound becomes null and a present one is copied digit for digit. The seed's maximum
  // stays 18446744073709551615, where a trip through a double would make it 18446744073709551616.
  auto bound = [](std::string_view b) { return b.empty() ? std::string("null") : std::string(b); };
  std::string out = "{\"program\":\"galaxy\",\"version\":" + JsonString(version) + ",\"options\":[";
  // Empty before the first row and a comma from then on, so the array has no trailing comma;
  // `csep` and `nsep` do the same for the inner arrays.
  const char* sep = "";
  for (const OptionRow& row : OptionsTable()) {
    out += sep;
    sep = ",";
    out += "{\"name\":" + JsonString(row.name) + ",\"value\":\"" + KindName(row.kind) + "\"";
    // The "choices" key is present for choice options only, whereas "needs" is written for every
    // row, as [] when there are none.
    if (row.kind == K::Choice) {
      out += ",\"choices\":[";
      const char* csep = "";
      for (const std::string& c : OptionChoices(row)) {
        // Appended apart: a separator + a temporary string is a -Wrestrict false alarm of GCC 12.
        out += csep;
        out += JsonString(c);
        csep = ",";
      }
      out += "]";
    }
    out += ",\"min\":" + bound(row.min) + ",\"max\":" + bound(row.max) +
           ",\"default\":" + std::string(row.defaultJson) + ",\"help\":" + JsonString(OptionHelp(row)) +
           ",\"modes\":" + Modes(row.use) + ",\"series\":" + (row.series ? "true" : "false") + ",\"writes\":" +
           (row.writes ? "true" : "false") + ",\"opens\":" + (row.opens ? "true" : "false") +
           ",\"needs\":[";
    const char* nsep = "";
    for (std::string_view n : row.needs) {
      out += nsep;
      out += JsonString(n);
      nsep = ",";
    }
    out += "]}";
  }
  return out + "]}\n";
}

// A negative count is treated like 0 and gives UsableCores(), while 4 stays 4. The table's upper
// bound of 256 is not applied here.
int StepThreads(int threads) { return threads > 0 ? threads : UsableCores(); }

}  // namespace galaxy
