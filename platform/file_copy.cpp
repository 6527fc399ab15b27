#include "platform/file_copy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/temp_files.h"
#include "platform/xattr_util.h"

namespace vz {
namespace fs = std::filesystem;
namespace {

constexpr size_t kBlockSize = 1 << 20;

bool Fail(std::string* error, const fs::path& file, int err) {
    if (error) *error = file.string() + ": " + std::strerror(err);
    return false;
}

// For the failure just reported by errno; reads it before anything else can change it.
bool FailErrno(std::string* error, const fs::path& file) { return Fail(error, file, errno); }

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Moves the finished file onto its name without ever replacing a file that appeared there.
bool MoveIntoPlace(const std::string& tmp, const std::string& dst) {
    if (renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without the no-replace rename: a hard link fails as well when dst exists.
    if (link(tmp.c_str(), dst.c_str()) != 0) return false;
    unlink(tmp.c_str());
    return true;
}

// Holds the open files and the temporary name; whatever is left on failure is removed.
struct CopyJob {
    int src_fd = -1;
    int tmp_fd = -1;
    std::string tmp_path;
    bool done = false;

    ~CopyJob() {
        if (src_fd >= 0) close(src_fd);
        if (!done && !tmp_path.empty()) unlink(tmp_path.c_str());
        if (tmp_fd >= 0) close(tmp_fd);  // last: it holds the lock
    }
};

}  // namespace

bool IsCopyTemporary(std::string_view file_name) {
    return IsTemporaryName(file_name, kCopyTemporaryStart);
}

bool CopyFileWithProgress(const fs::path& src, const fs::path& dst, const CopyProgress& progress,
                          std::string* error) {
    struct stat st;
    if (lstat(dst.c_str(), &st) == 0) return Fail(error, dst, EEXIST);

    CopyJob job;
    job.src_fd = open(src.c_str(), O_RDONLY | O_CLOEXEC);
    if (job.src_fd < 0) return FailErrno(error, src);
    if (fstat(job.src_fd, &st) != 0) return FailErrno(error, src);
    if (!S_ISREG(st.st_mode)) return Fail(error, src, S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    posix_fadvise(job.src_fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    // The temporary file sits in the destination folder so that the rename stays on one
    // file system; the leading dot keeps it out of listings while it grows.
    fs::path folder = dst.parent_path();
    if (folder.empty()) folder = ".";
    // Locked while it is written, so that a sweep of stale copies passes it over.
    std::string tmp = (folder / TemporaryNamePattern(kCopyTemporaryStart)).string();
    job.tmp_fd = CreateLockedTemporary(tmp, 0);
    if (job.tmp_fd < 0) return FailErrno(error, dst);
    job.tmp_path = tmp;

    const std::uint64_t total = static_cast<std::uint64_t>(st.st_size);
    std::uint64_t copied = 0;
    // The kernel copies without the data crossing into the program; where it cannot (file
    // systems without it, some pairs of file systems), the copy reads and writes instead.
    bool by_kernel = true;
    for (;;) {
        ssize_t n = copy_file_range(job.src_fd, nullptr, job.tmp_fd, nullptr, kBlockSize, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (copied == 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS ||
                                errno == EOPNOTSUPP || errno == EBADF)) {
                by_kernel = false;
                break;
            }
            return FailErrno(error, dst);
        }
        if (n == 0) {
            // Nothing at all may also mean a file system whose files the kernel cannot copy
            // (such as /proc): reading tells an empty file from that.
            by_kernel = copied > 0;
            break;
        }
        copied += static_cast<std::uint64_t>(n);
        if (progress && total > 0) progress(total, copied);
    }
    std::vector<char> buf(by_kernel ? 0 : kBlockSize);
    while (!by_kernel) {
        ssize_t n = read(job.src_fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FailErrno(error, src);
        if (n == 0) break;
        if (!WriteAll(job.tmp_fd, buf.data(), static_cast<size_t>(n))) return FailErrno(error, dst);
        copied += static_cast<std::uint64_t>(n);
        if (progress && total > 0) progress(total, copied);
    }

    // Properties travel with the file; a destination file system that keeps no user attributes
    // gets the file without them, as a volume without property sets would.
    int err = xattr_util::CopyUserAttributes(job.src_fd, job.tmp_fd);
    if (err != 0 && err != ENOTSUP && err != EOPNOTSUPP) return Fail(error, dst, err);

    // The copy keeps the source's permission bits and times (mkstemp made it private).
    fchmod(job.tmp_fd, st.st_mode & 0777);
    const timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(job.tmp_fd, times);

    // Flushed before the rename, so a crash never leaves a short file under the final name.
    if (fsync(job.tmp_fd) != 0) return FailErrno(error, dst);
    // The lock stays on a second descriptor until the file has its name.
    const int lock_fd = fcntl(job.tmp_fd, F_DUPFD_CLOEXEC, 0);
    int closing = job.tmp_fd;
    job.tmp_fd = lock_fd;
    if (close(closing) != 0) return FailErrno(error, dst);
    if (!MoveIntoPlace(job.tmp_path, dst.string())) return FailErrno(error, dst);
    job.done = true;
    return true;
}

int RemoveStaleCopies(const fs::path& folder) {
    return RemoveStaleTemporaries(folder, IsCopyTemporary);
}

}  // namespace vz
