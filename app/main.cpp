#include <iostream>
#include <string>
#include <vector>

#include "app/batch.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::cout << "Galaxy, an N-body galaxy simulator.\n\n" << galaxy::BatchUsage;
      return 0;
    }
    if (a == "--version") {
      std::cout << "galaxy " GALAXY_VERSION "\n";
      return 0;
    }
  }
  for (const std::string& a : args)
    if (a == "--batch") return galaxy::RunBatch(args, std::cout, std::cerr);
  std::cerr << "galaxy: this build has no windows yet; run it in batch mode:\n"
            << galaxy::BatchUsage;
  return 2;
}
