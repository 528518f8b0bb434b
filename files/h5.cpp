#include "files/h5.h"

#include <atomic>
#include <cstring>
#include <string>

namespace galaxy::h5 {

std::unique_lock<std::recursive_mutex> Hold() {
  static std::recursive_mutex library;
  std::unique_lock<std::recursive_mutex> held(library);
  static const bool silenced = [] {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    // A file names the filters its data went through; none of them may make the library load
    // a program from disk. Debian's library has the common ones (deflate, shuffle) built in.
    H5PLset_loading_state(0);
    return true;
  }();
  (void)silenced;
  return held;
}

namespace {

// Grown a megabyte at a time: a full galaxy takes about 0.7 MB, so one step is the usual.
constexpr size_t CoreIncrement = 1u << 20;

Id MemoryAccess() {
  Id fapl(H5Pcreate(H5P_FILE_ACCESS));
  // Without a backing store the file never touches the disk: the bytes go out through the
  // program's own safe writer, which replaces a snapshot whole or not at all.
  if (fapl.valid() && H5Pset_fapl_core(fapl.get(), CoreIncrement, false) < 0) fapl.Reset();
  return fapl;
}

// The core driver tells in-memory files apart by name alone, and refuses to create a file under
// the name of one still open: every file gets a name of its own.
std::string FreshName() {
  static std::atomic<unsigned long long> made{0};
  return "galaxy-snapshot-" + std::to_string(++made) + ".hdf5";
}

}  // namespace

Id CreateInMemory() {
  Id fapl = MemoryAccess();
  if (!fapl.valid()) return Id();
  return Id(H5Fcreate(FreshName().c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl.get()));
}

std::string Image(hid_t file) {
  if (H5Fflush(file, H5F_SCOPE_LOCAL) < 0) return {};
  const ssize_t size = H5Fget_file_image(file, nullptr, 0);
  if (size <= 0) return {};
  std::string bytes(static_cast<size_t>(size), '\0');
  if (H5Fget_file_image(file, bytes.data(), bytes.size()) != size) return {};
  return bytes;
}

Id OpenImage(std::string_view bytes) {
  if (bytes.empty()) return Id();
  Id fapl = MemoryAccess();
  if (!fapl.valid()) return Id();
  // The library copies the image, so nothing it does can reach the caller's buffer.
  if (H5Pset_file_image(fapl.get(), const_cast<char*>(bytes.data()), bytes.size()) < 0)
    return Id();
  return Id(H5Fopen(FreshName().c_str(), H5F_ACC_RDONLY, fapl.get()));
}

bool HasSignature(std::string_view bytes) {
  static constexpr char signature[8] = {'\x89', 'H', 'D', 'F', '\r', '\n', '\x1a', '\n'};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), signature, 8) == 0) return true;
  for (size_t at = 512; at + 8 <= bytes.size(); at *= 2)
    if (std::memcmp(bytes.data() + at, signature, 8) == 0) return true;
  return false;
}

}  // namespace galaxy::h5
