#include "files/text_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

namespace fs = std::filesystem;

namespace galaxy {
namespace {

std::string Reason(int error) { return error ? std::strerror(error) : "unknown error"; }

bool FolderExists(const std::string& name) {
  fs::path parent = fs::path(name).parent_path();
  std::error_code ec;
  return parent.empty() || fs::is_directory(parent, ec);
}

std::optional<std::string> WriteAll(std::FILE* f, std::string_view content) {
  errno = 0;
  if (!content.empty() && std::fwrite(content.data(), 1, content.size(), f) != content.size())
    return Reason(errno);
  if (std::fflush(f) != 0) return Reason(errno);
  return std::nullopt;
}

}  // namespace

FileContent ReadWholeFile(const std::string& name) {
  FileContent out;
  std::error_code ec;
  const fs::file_status st = fs::status(name, ec);
  if (st.type() == fs::file_type::not_found) {
    if (FolderExists(name) && !name.empty()) {
      out.fault = ReadFault::Missing;
    } else {
      out.fault = ReadFault::Unreadable;
      out.reason = name.empty() ? "no file name given" : "its folder does not exist";
    }
    return out;
  }
  if (st.type() == fs::file_type::directory) {
    out.fault = ReadFault::NotAFile;
    out.reason = "it is a folder";
    return out;
  }
  errno = 0;
  std::FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) {
    out.fault = ReadFault::Unreadable;
    out.reason = Reason(errno);
    return out;
  }
  try {
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.text.append(buf, n);
  } catch (const std::bad_alloc&) {
    std::fclose(f);
    out.text.clear();
    out.text.shrink_to_fit();
    out.fault = ReadFault::Unreadable;
    out.reason = "it is too large to read";
    return out;
  }
  const bool failed = std::ferror(f);
  const int error = errno;
  std::fclose(f);
  if (failed) {
    out.text.clear();
    out.fault = ReadFault::Unreadable;
    out.reason = Reason(error);
  }
  return out;
}

std::optional<std::string> ReplaceFile(const std::string& name, std::string_view content) {
  if (name.empty()) return "no file name given";
  std::error_code ec;
  fs::path target = name;
  const fs::file_status st = fs::status(target, ec);
  if (st.type() == fs::file_type::directory) return "it is a folder";
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    // A device or pipe cannot be replaced by renaming; it takes the text as it comes.
    errno = 0;
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f) return Reason(errno);
    std::optional<std::string> err = WriteAll(f, content);
    if (std::fclose(f) != 0 && !err) err = Reason(errno);
    return err;
  }
  if (fs::exists(st)) {
    // Renaming needs only the folder's permission; the file's own must allow writing too.
    errno = 0;
    std::FILE* probe = std::fopen(name.c_str(), "ab");
    if (!probe) return Reason(errno);
    std::fclose(probe);
  }
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    fs::path resolved = fs::weakly_canonical(target, ec);
    if (!ec) target = resolved;
  }
  std::FILE* f = nullptr;
  fs::path temp;
  int error = 0;
  for (int attempt = 0; attempt < 100 && !f; ++attempt) {
    temp = target;
    temp += ".saving" + (attempt ? std::to_string(attempt) : std::string()) + "~";
    errno = 0;
    f = std::fopen(temp.c_str(), "wbx");
    error = errno;
    if (!f && error != EEXIST) break;
  }
  if (!f) return Reason(error);
  std::optional<std::string> err = WriteAll(f, content);
  if (std::fclose(f) != 0 && !err) err = Reason(errno);
  if (!err && fs::exists(st)) fs::permissions(temp, st.permissions(), ec);
  if (!err) {
    fs::rename(temp, target, ec);
    if (ec) err = ec.message();
  }
  if (err) fs::remove(temp, ec);
  return err;
}

std::optional<std::string> LineFile::Open(const std::string& name, bool append) {
  Close();
  std::error_code ec;
  if (fs::is_directory(name, ec)) return "it is a folder";
  errno = 0;
  file_ = std::fopen(name.c_str(), append ? "ab" : "wb");
  if (!file_) return name.empty() ? "no file name given" : Reason(errno);
  name_ = name;
  goodSize_ = 0;
  if (append && std::fseek(file_, 0, SEEK_END) == 0) goodSize_ = std::ftell(file_);
  return std::nullopt;
}

std::optional<std::string> LineFile::WriteLine(std::string_view line) {
  if (!file_) return "the file is not open";
  std::optional<std::string> err = WriteAll(file_, line);
  if (!err) {
    goodSize_ += static_cast<long long>(line.size());
    return std::nullopt;
  }
  std::fclose(file_);
  file_ = nullptr;
  // Whatever part of the line reached the file is cut off, so the log ends on a complete line.
  std::error_code ec;
  if (fs::is_regular_file(name_, ec) && static_cast<long long>(fs::file_size(name_, ec)) > goodSize_)
    fs::resize_file(name_, static_cast<std::uintmax_t>(goodSize_), ec);
  return err;
}

void LineFile::Close() {
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

}  // namespace galaxy
