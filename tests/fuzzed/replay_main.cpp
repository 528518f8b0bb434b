// Stands in for libFuzzer in the ordinary build: feeds every file of the folders named on the
// command line to the target once. A failed check aborts, which fails the test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  int fed = 0;
  for (int a = 1; a < argc; ++a) {
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(argv[a]))
      if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());  // the same order every time
    if (files.empty()) {
      std::fprintf(stderr, "%s holds no inputs\n", argv[a]);
      return 1;
    }
    for (const fs::path& p : files) {
      std::ifstream in(p, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // A copy of exactly the file's size, so that AddressSanitizer sees any read beyond it.
      std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
      LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
      ++fed;
    }
  }
  std::printf("%d inputs replayed\n", fed);
  return 0;
}
