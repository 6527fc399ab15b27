// Real full disks and read-only folders for tests, mounted in a mount namespace of the calling
// thread's own, so that no other process or thread sees them.
//   SmallTmpfs: a small tmpfs on a folder; Fill() takes every free block, Free() gives them back.
//     Mounting needs root (as CI runs); without it Error() says why and the test skips.
//   ReadOnlyFolder: a folder and everything in it read-only, as a read-only bind mount under root
//     (which ignores modes), else by taking away the write permissions.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vz::testing {

// Moves the calling thread into a mount namespace of its own whose mounts stay private to it.
inline std::string EnterPrivateMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("no private mount namespace here: ") + std::strerror(errno);
    return {};
}

class SmallTmpfs {
  public:
    // Mounts a tmpfs of the given size ("256k") on folder, which must exist.
    SmallTmpfs(const std::filesystem::path& folder, const std::string& size) : folder_(folder) {
        if (::geteuid() != 0) {
            error_ = "mounting a tmpfs needs root";
            return;
        }
        error_ = EnterPrivateMountNamespace();
        if (!error_.empty()) return;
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

class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const std::filesystem::path& folder) : folder_(folder) {
        if (::geteuid() == 0) {
            error_ = EnterPrivateMountNamespace();
            if (!error_.empty()) return;
            if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
                ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                        nullptr) != 0) {
                error_ = std::string("read-only bind mount failed: ") + std::strerror(errno);
                ::umount2(folder.c_str(), MNT_DETACH);
                return;
            }
            mounted_ = true;
            return;
        }
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
            TakeWrite(entry.path());
        TakeWrite(folder);
    }
    ~ReadOnlyFolder() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        for (auto it = modes_.rbegin(); it != modes_.rend(); ++it)
            ::chmod(it->first.c_str(), it->second);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool Ok() const { return error_.empty(); }
    const std::string& Error() const { return error_; }

  private:
    void TakeWrite(const std::filesystem::path& path) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return;
        modes_.emplace_back(path, st.st_mode & 07777);
        ::chmod(path.c_str(), st.st_mode & 07555);
    }

    std::filesystem::path folder_;
    bool mounted_ = false;
    std::string error_;
    std::vector<std::pair<std::filesystem::path, mode_t>> modes_;
};

}  // namespace vz::testing
