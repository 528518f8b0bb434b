#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/options.h"
#include "app/signals.h"
#include "core/machine.h"
#ifdef GALAXY_GUI
#include "ui/mod_main.h"
#endif

namespace {

const char* const Usage =
    "Usage: galaxy [RUN | --batch --frames K [options] | --batch --replay RUN [options] | --help |\n"
    "              --version]\n"
    "Galaxy, an N-body galaxy simulator.\n\n"
    "galaxy\n"
    "  Opens the Galaxy, Controls and 3D Viewer windows (needs a display).\n"
    "galaxy RUN\n"
    "  The same, with the recorded run RUN (its --save FILE) open in the Replay window.\n\n";

// A descriptor 0, 1 or 2 that the program was started without would be the next file opened:
// the log would get the messages meant for standard error. Each closed one is taken by
// /dev/null, opened the wrong way round so that it still behaves as closed (writing standard
// output or error fails, reading standard input too) while no file of ours can get it.
bool OccupyClosedStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int got = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (got != fd) return false;
  }
  return true;
}

// What was written to standard output reached it; if not, said on standard error, status 1.
int Flushed(int status, const char* what) {
  errno = 0;
  std::cout.flush();
  if (std::cout) return status;
  const int error = errno;
  std::cerr << "galaxy: cannot write " << what << " to standard output: "
            << (error ? std::strerror(error) : "write error") << ".\n";
  return 1;
}

// The libraries' initializers (the toolkit's among them) take milliseconds before main begins;
// this runs before theirs, once the loader is done, so that a stop sent meanwhile is held too.
void HoldEarly(int, char**, char**) { galaxy::HoldStopSignals(); }
[[gnu::used, gnu::section(".preinit_array")]] void (*const holdEarly)(int, char**, char**) = HoldEarly;

}  // namespace

int main(int argc, char** argv) {
  // Before anything that a signal could cut short (held already by HoldEarly where the system
  // runs it): a stop sent while a --resume reads its series waits for the run to take it, and
  // is told like any other.
  galaxy::HoldStopSignals();
  // A file size limit (ulimit -f) is a write that fails, told like a full disk, rather than a
  // signal that ends the run without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  if (!OccupyClosedStandardDescriptors()) return 127;
  // These answer on the terminal and never touch the display, so they work anywhere.
  std::vector<std::string> args(argv + 1, argv + argc);
  switch (galaxy::AskedFirst(args)) {
    case galaxy::TerminalQuestion::Help:
      std::cout << Usage << galaxy::BatchUsage();
      return Flushed(0, "the help");
    case galaxy::TerminalQuestion::Version:
      std::cout << "galaxy " GALAXY_VERSION "\n";
      return Flushed(0, "the version");
    case galaxy::TerminalQuestion::None: break;
  }
  // The step's threads call MPFR at once: refused here, in words, rather than racing later.
  if (const std::string refusal = galaxy::MpfrRefusal(); !refusal.empty()) {
    std::cerr << "galaxy: " << refusal << "\n";
    return 1;
  }
  for (const std::string& a : args)
    if (a == "--batch") return Flushed(galaxy::RunBatch(args, std::cout, std::cerr), "the summary");
#ifdef GALAXY_GUI
  // A recorded run's name alone, as a file manager or a terminal gives it: it opens in Replay.
  std::string run;
  if (args.size() == 1 && !args.front().empty() && args.front()[0] != '-') run = args.front();
  if (!args.empty() && run.empty()) {
    std::cerr << "galaxy: unknown option " << args.front() << "\n\n" << Usage << galaxy::BatchUsage();
    return 2;
  }
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  // Said plainly here rather than left to the toolkit's abort when it finds no display.
  if (!set("DISPLAY") && !set("WAYLAND_DISPLAY") && !set("QT_QPA_PLATFORM")) {
    std::cerr << "galaxy: there is no display to open the windows on (DISPLAY is not set).\n"
                 "Batch mode runs without one:\n"
              << galaxy::BatchUsage();
    return 2;
  }
  galaxy::ReleaseStopSignals();
  return galaxy::RunWindows(argc, argv, run);
#else
  std::cerr << "galaxy: this build has no windows (built without GALAXY_GUI); run it in batch "
               "mode:\n"
            << galaxy::BatchUsage();
  return 2;
#endif
}
