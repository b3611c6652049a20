// A real small file system for the tests that need a disk to fill or a
// folder that cannot be written: a tmpfs of a few hundred kilobytes mounted
// on a temporary folder, and a read-only view of it (a read-only bind mount).
// Mounting needs the right to mount (root, or a namespace of one's own);
// where the machine gives none, `available()` is false and `why()` says why,
// and the test skips with that reason.
#pragma once

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace brevaan::testing {

class SmallFilesystem {
 public:
  SmallFilesystem(const std::filesystem::path& at, size_t bytes) : at_(at) {
    std::filesystem::create_directories(at_);
    const std::string options = "size=" + std::to_string(bytes);
    if (::mount("tmpfs", at_.c_str(), "tmpfs", 0, options.c_str()) != 0) {
      why_ = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFilesystem() {
    if (!read_only_.empty()) ::umount2(read_only_.c_str(), MNT_DETACH);
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;

  bool available() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return at_; }

  // Writes a filler file until the disk is full; removing it frees the room.
  void fill(const std::string& name = "vulling") {
    std::ofstream out(at_ / name, std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), static_cast<std::streamsize>(block.size()))) out.flush();
    // A last partial block takes what is left.
    std::ofstream more(at_ / (name + "-rest"), std::ios::binary);
    for (int i = 0; i < 4096 && more.put('x'); ++i) more.flush();
  }
  void empty(const std::string& name = "vulling") {
    std::error_code ec;
    std::filesystem::remove(at_ / name, ec);
    std::filesystem::remove(at_ / (name + "-rest"), ec);
  }

  // The same files seen through a read-only mount at `view`; false (with
  // why()) when it cannot be made.
  bool read_only_view(const std::filesystem::path& view) {
    std::filesystem::create_directories(view);
    if (::mount(at_.c_str(), view.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, view.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
      why_ = std::string("a read-only bind mount cannot be made here: ") + std::strerror(errno);
      ::umount2(view.c_str(), MNT_DETACH);
      return false;
    }
    read_only_ = view;
    return true;
  }

 private:
  std::filesystem::path at_;
  std::filesystem::path read_only_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace brevaan::testing
