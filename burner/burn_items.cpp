#include "burner/burn_items.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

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

std::shared_ptr<FileStream> FileStream::Open(const std::filesystem::path& path, std::string* error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int err = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        if (error) *error = err == EINVAL ? "not a regular file" : std::strerror(err);
        return nullptr;
    }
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

CBaseObject::CBaseObject(std::filesystem::path path) : path_(WithoutTrailingSlash(std::move(path))) {}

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
    if (!stream_) stream_ = FileStream::Open(GetPath(), error);
    return stream_;
}

struct CDirObject::ScanState {
    std::function<bool()> stop;
    bool stopped = false;
    // The folders open above the one being read, to refuse entering one of them again.
    std::vector<std::pair<dev_t, ino_t>> open_folders;
    bool Stopped() {
        if (!stopped && stop) stopped = stop();
        return stopped;
    }
};

CDirObject::CDirObject(std::filesystem::path path, std::function<bool()> stop)
    : CBaseObject(std::move(path)) {
    ScanState state;
    state.stop = std::move(stop);
    // The chosen folder itself may be reached through a link: the user picked it.
    const int fd = ::open(GetPath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        open_error_ = errno;
        return;
    }
    Scan(fd, state);
    complete_ = !state.Stopped();
}

CDirObject::CDirObject(std::filesystem::path path, int dir_fd, ScanState& state)
    : CBaseObject(std::move(path)) {
    Scan(dir_fd, state);
}

CDirObject::~CDirObject() = default;

// Reads the folder's entries with the folder open, closes it, then descends into the subfolders
// one by one, so at most one folder is open at a time however deep the tree is.
void CDirObject::Scan(int dir_fd, ScanState& state) {
    struct stat self {};
    if (::fstat(dir_fd, &self) != 0) {
        ::close(dir_fd);
        return;
    }
    mtime_ = self.st_mtim.tv_sec;
    const std::pair<dev_t, ino_t> id{self.st_dev, self.st_ino};
    for (const auto& open_id : state.open_folders) {
        if (open_id == id) {
            ::close(dir_fd);
            return;
        }
    }

    DIR* dir = ::fdopendir(dir_fd);
    if (!dir) {
        ::close(dir_fd);
        return;
    }
    std::vector<std::string> subfolders;
    const std::string base = GetPath().string() == "/" ? "" : GetPath().string();
    while (const dirent* entry = ::readdir(dir)) {
        if (state.Stopped()) break;
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        struct stat st {};
        if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // vanished
        if (S_ISLNK(st.st_mode)) {
            // A link counts as the regular file it leads to; links to folders are not followed.
            if (::fstatat(dir_fd, name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        }
        if (S_ISDIR(st.st_mode)) {
            subfolders.emplace_back(name);
        } else if (S_ISREG(st.st_mode)) {
            files_.push_back(std::make_unique<CFileObject>(base + "/" + name, st));
            size_on_disc_ += files_.back()->GetSizeOnDisc();
        }
    }
    ::closedir(dir);

    state.open_folders.push_back(id);
    for (const auto& name : subfolders) {
        if (state.Stopped()) break;
        const std::string child_path = base + "/" + name;
        const int fd = ::open(child_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        folders_.push_back(std::unique_ptr<CDirObject>(new CDirObject(child_path, fd, state)));
        size_on_disc_ += folders_.back()->GetSizeOnDisc();
    }
    state.open_folders.pop_back();
}

}  // namespace vz
