// Writes the example snapshots into a folder: make_examples FOLDER.
#include <iostream>
#include <string>

#include "examples/examples.h"
#include "files/text_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_examples FOLDER\n";
    return 2;
  }
  for (const galaxy::Example& e : galaxy::Examples()) {
    const std::string name = std::string(argv[1]) + "/" + e.name + ".txt";
    const galaxy::Result<> written =
        galaxy::ReplaceFile(name, galaxy::ExampleSnapshot(e), galaxy::PipePolicy::Refuse);
    if (!written.ok()) {
      std::cerr << "make_examples: cannot write \"" << name << "\": " << written.First().message
                << "\n";
      return 1;
    }
    std::cout << "wrote " << name << " (" << e.title << ")\n";
  }
  return 0;
}
