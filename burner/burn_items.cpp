#include "burner/burn_items.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace vz {

std::uint64_t SizeOnDisc(std::uint64_t size) {
    if (size == 0) return 0;
    return (size / 2048 + 1) * 2048;
}

std::string DisplayNameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return path;
    return path.substr(slash + 1);
}

int OpenRegularFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        errno = err;
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag goes so that nothing sees EAGAIN.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::shared_ptr<FileStream> FileStream::Open(const std::filesystem::path& path,
                                             std::string* error) {
    const int fd = OpenRegularFile(path.string());
    if (fd < 0) {
        if (error) *error = errno == EINVAL ? "not a regular file" : std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    ::fstat(fd, &st);
    return std::shared_ptr<FileStream>(new FileStream(fd, st));
}

FileStream::~FileStream() { ::close(fd_); }

namespace {
// "/a/b/" -> "/a/b"; the root stays "/".
std::filesystem::path WithoutTrailingSlash(std::filesystem::path path) {
    std::string text = path.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}
}  // namespace

CBaseObject::CBaseObject(std::filesystem::path path)
    : path_(WithoutTrailingSlash(std::move(path))) {}

CBaseObject::~CBaseObject() = default;

std::string CBaseObject::GetDisplayName() const { return DisplayNameOf(path_.string()); }

CFileObject::CFileObject(std::filesystem::path path) : CBaseObject(std::move(path)) {}

CFileObject::CFileObject(std::filesystem::path path, const struct stat& scanned)
    : CBaseObject(std::move(path)), scanned_(scanned) {}

std::uint64_t CFileObject::GetSizeOnDisc() const {
    if (scanned_) return SizeOnDisc(static_cast<std::uint64_t>(scanned_->st_size));
    struct stat st {};
    if (::stat(GetPath().c_str(), &st) != 0) return 0;
    return SizeOnDisc(static_cast<std::uint64_t>(st.st_size));
}

std::shared_ptr<FileStream> CFileObject::GetStream(std::string* error) {
    if (stream_) {
        // The held stream serves only while the path still names its file: a file replaced or
        // removed since is read (or missed) as it is now.
        struct stat now {};
        const bool same = ::stat(GetPath().c_str(), &now) == 0 &&
                          now.st_dev == stream_->Status().st_dev &&
                          now.st_ino == stream_->Status().st_ino;
        if (same) return stream_;
        stream_.reset();
    }
    stream_ = FileStream::Open(GetPath(), error);
    return stream_;
}

namespace {

// One walk: the visitor, the stop request, and the folders open above the one being read (a
// folder met again below itself, through a link or a bind mount, is not entered).
struct Walker {
    FolderVisitor& visitor;
    const std::function<bool()>& stop;
    bool ended = false;
    std::vector<std::pair<dev_t, ino_t>> open_folders;

    void Unreadable(const std::string& entry, int error) {
        if (!ended && !visitor.Unreadable(entry, error)) ended = true;
    }

    bool Ended() {
        if (!ended && stop) ended = stop();
        return ended;
    }

    // Reads the folder's entries with the folder open, closes it, then descends into the
    // subfolders one by one, so at most one folder is open at a time however deep the tree.
    void Walk(int dir_fd, const std::string& path, const struct stat& self) {
        DIR* dir = ::fdopendir(dir_fd);
        if (!dir) {
            const int err = errno;
            ::close(dir_fd);
            Unreadable(path, err);
            return;
        }
        struct Subfolder {
            std::string name;
            bool linked;  // reached through a symbolic link
        };
        std::vector<Subfolder> subfolders;
        const std::string base = path == "/" ? "" : path;
        for (;;) {
            if (Ended()) break;
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0) Unreadable(path, errno);
                break;
            }
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
            struct stat st {};
            if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno != ENOENT) Unreadable(base + "/" + name, errno);
                continue;  // else it vanished
            }
            const bool linked = S_ISLNK(st.st_mode);
            if (linked) {
                // A link counts as what it leads to, a file or a folder; links that lead nowhere
                // are left out.
                if (::fstatat(dir_fd, name, &st, 0) != 0) {
                    if (errno != ENOENT && errno != ELOOP) Unreadable(base + "/" + name, errno);
                    continue;
                }
            }
            if (S_ISDIR(st.st_mode)) {
                subfolders.push_back({name, linked});
            } else if (S_ISREG(st.st_mode)) {
                if (!visitor.File(base + "/" + name, name, st)) ended = true;
            }
        }
        ::closedir(dir);

        open_folders.emplace_back(self.st_dev, self.st_ino);
        for (const Subfolder& sub : subfolders) {
            if (Ended()) break;
            const std::string child = base + "/" + sub.name;
            const int fd = ::open(
                child.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (sub.linked ? 0 : O_NOFOLLOW));
            if (fd < 0) {
                if (errno != ENOENT) Unreadable(child, errno);
                continue;  // else it vanished
            }
            // Decided on the folder opened, so a link changed meanwhile cannot lead into a loop.
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                Unreadable(child, errno);
                ::close(fd);
                continue;
            }
            const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
            if (std::find(open_folders.begin(), open_folders.end(), id) != open_folders.end()) {
                ::close(fd);
                continue;
            }
            if (!visitor.EnterFolder(child, sub.name.c_str(), st)) {
                ::close(fd);
                ended = true;
                break;
            }
            Walk(fd, child, st);
            visitor.LeaveFolder();
        }
        open_folders.pop_back();
    }
};

}  // namespace

WalkResult WalkFolder(const std::string& path, FolderVisitor& visitor,
                      const std::function<bool()>& stop) {
    WalkResult result;
    // The chosen folder itself may be reached through a link: the user picked it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat self {};
    if (fd < 0 || ::fstat(fd, &self) != 0) {
        result.open_error = errno;
        if (fd >= 0) ::close(fd);
        return result;
    }
    result.mtime = self.st_mtim.tv_sec;
    Walker walker{visitor, stop};
    walker.Walk(fd, path, self);
    result.complete = !walker.ended;
    return result;
}

// Builds a CDirObject's tree from a walk.
class CDirObject::Builder : public FolderVisitor {
  public:
    explicit Builder(CDirObject* root) : stack_{root} {}
    bool File(const std::string& path, const char*, const struct stat& st) override {
        CDirObject* dir = stack_.back();
        dir->files_.push_back(std::make_unique<CFileObject>(path, st));
        dir->size_on_disc_ += SizeOnDisc(static_cast<std::uint64_t>(st.st_size));
        return true;
    }
    bool EnterFolder(const std::string& path, const char*, const struct stat& st) override {
        CDirObject* dir = stack_.back();
        dir->folders_.push_back(
            std::unique_ptr<CDirObject>(new CDirObject(path, st.st_mtim.tv_sec)));
        stack_.push_back(dir->folders_.back().get());
        return true;
    }
    void LeaveFolder() override {
        const CDirObject* done = stack_.back();
        stack_.pop_back();
        stack_.back()->size_on_disc_ += done->size_on_disc_;
    }

  private:
    std::vector<CDirObject*> stack_;
};

CDirObject::CDirObject(std::filesystem::path path, std::function<bool()> stop)
    : CBaseObject(std::move(path)) {
    Builder builder(this);
    const WalkResult result = WalkFolder(GetPath().string(), builder, stop);
    open_error_ = result.open_error;
    complete_ = result.complete;
    mtime_ = result.mtime;
}

CDirObject::CDirObject(std::filesystem::path path, std::int64_t mtime)
    : CBaseObject(std::move(path)), mtime_(mtime) {}

CDirObject::~CDirObject() = default;

}  // namespace vz
