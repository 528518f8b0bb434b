#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/batch.h"
#include "core/machine.h"
#ifdef GALAXY_GUI
#include "ui/mod_main.h"
#endif

namespace {

const char* const Usage =
    "Galaxy, an N-body galaxy simulator.\n\n"
    "galaxy\n"
    "  Opens the Galaxy, Controls and 3D Viewer windows (needs a display).\n\n";

}  // namespace

int main(int argc, char** argv) {
  // These answer on the terminal and never touch the display, so they work anywhere.
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << Usage << galaxy::BatchUsage();
      return 0;
    }
    if (a == "--version") {
      std::cout << "galaxy " GALAXY_VERSION "\n";
      return 0;
    }
  }
  // The step's threads call MPFR at once: refused here, in words, rather than racing later.
  if (const std::string refusal = galaxy::MpfrRefusal(); !refusal.empty()) {
    std::cerr << "galaxy: " << refusal << "\n";
    return 1;
  }
  for (const std::string& a : args)
    if (a == "--batch") return galaxy::RunBatch(args, std::cout, std::cerr);
#ifdef GALAXY_GUI
  if (!args.empty()) {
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
  return galaxy::RunWindows(argc, argv);
#else
  std::cerr << "galaxy: this build has no windows (built without GALAXY_GUI); run it in batch "
               "mode:\n"
            << galaxy::BatchUsage();
  return 2;
#endif
}
