#pragma once
// A thin layer over HDF5's C interface: identifiers that close themselves, files built and read
// in memory (the core driver), and one lock around every call, since Debian's serial library is
// not built to be entered from two threads at once. Only the files layer and its tests use it.
#include <hdf5.h>

#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace galaxy::h5 {

/// An HDF5 identifier of any kind (file, group, dataset, dataspace, type, property list,
/// attribute), closed with H5Idec_ref when it goes. Negative means none: the call that should
/// have given it failed.
class Id {
 public:
  explicit Id(hid_t id = H5I_INVALID_HID) : id_(id) {}
  Id(Id&& other) noexcept : id_(std::exchange(other.id_, H5I_INVALID_HID)) {}
  Id& operator=(Id&& other) noexcept {
    if (this != &other) {
      Reset();
      id_ = std::exchange(other.id_, H5I_INVALID_HID);
    }
    return *this;
  }
  Id(const Id&) = delete;
  Id& operator=(const Id&) = delete;
  ~Id() { Reset(); }
  hid_t get() const { return id_; }
  bool valid() const { return id_ >= 0; }
  void Reset() {
    if (id_ >= 0) H5Idec_ref(id_);
    id_ = H5I_INVALID_HID;
  }

 private:
  hid_t id_;
};

/// Held around every use of the library. The first one silences HDF5's own printing of error
/// stacks (every failure is this program's to report, in its own words) and its loading of
/// filter plugins.
std::unique_lock<std::recursive_mutex> Hold();

/// A new file in memory only, written by nobody until its image is taken (Image).
Id CreateInMemory();
/// The file's bytes as they would be on disk; empty when HDF5 cannot give them.
std::string Image(hid_t file);
/// A file read from `bytes` (copied: the caller's buffer may go); invalid when they are no
/// HDF5 file or HDF5 cannot make sense of them.
Id OpenImage(std::string_view bytes);

/// Whether `bytes` carry HDF5's signature where the library looks for it (offset 0, 512, 1024,
/// ..., as a user block may precede it).
bool HasSignature(std::string_view bytes);

}  // namespace galaxy::h5
