// A real full disk for a test: a small tmpfs mounted on a folder, in a mount namespace of the
// calling thread's own, so that no other process or thread sees it and it goes with the thread.
// Mounting needs root (as CI runs); a test that cannot mount says why in Error() and skips.
// Fill() takes every free block with a filler file, Free() removes it again.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace vz::testing {

class SmallTmpfs {
  public:
    // Mounts a tmpfs of the given size ("256k") on folder, which must exist.
    SmallTmpfs(const std::filesystem::path& folder, const std::string& size) : folder_(folder) {
        if (::geteuid() != 0) {
            error_ = "mounting a tmpfs needs root";
            return;
        }
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            error_ = std::string("no private mount namespace here: ") + std::strerror(errno);
            return;
        }
        const std::string options = "size=" + size;
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            error_ = std::string("tmpfs mount failed: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~SmallTmpfs() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool Ok() const { return mounted_; }
    const std::string& Error() const { return error_; }

    // Writes a filler file until the disk refuses more; true when it is full.
    bool Fill() {
        const std::filesystem::path filler = folder_ / ".filler";
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        const std::vector<char> block(4096, 'x');
        for (;;) {
            const ssize_t n = ::write(fd, block.data(), block.size());
            if (n > 0) continue;
            const bool full = n < 0 && errno == ENOSPC;
            ::close(fd);
            if (!full) return false;
            break;
        }
        // A last partial block may still fit: take it too.
        const int again = ::open(filler.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        if (again >= 0) {
            while (::write(again, block.data(), 1) == 1) {
            }
            ::close(again);
        }
        return true;
    }
    void Free() {
        std::error_code ec;
        std::filesystem::remove(folder_ / ".filler", ec);
    }

  private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace vz::testing
