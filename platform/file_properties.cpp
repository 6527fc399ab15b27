#include "platform/file_properties.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/xattr_util.h"

namespace vz {
namespace {

// Runs a size query, then the read, retrying while the attribute grows in between.
template <typename Get>
std::optional<std::string> ReadSized(Get get) {
    for (int attempt = 0; attempt < 8; ++attempt) {
        ssize_t size = get(nullptr, 0);
        if (size < 0) return std::nullopt;
        std::string buf(static_cast<size_t>(size), '\0');
        ssize_t got = get(buf.data(), buf.size());
        if (got >= 0) {
            buf.resize(static_cast<size_t>(got));
            return buf;
        }
        if (errno != ERANGE) return std::nullopt;
    }
    return std::nullopt;
}

bool IsUnsupported(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

int OpenForAttributes(const std::filesystem::path& file) {
    // O_PATH does not serve f*xattr calls, so the file is opened for reading.
    return open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

}  // namespace

namespace xattr_util {

int CopyUserAttributes(int src_fd, int dst_fd) {
    std::optional<std::string> names =
        ReadSized([&](char* buf, size_t size) { return flistxattr(src_fd, buf, size); });
    if (!names) return IsUnsupported(errno) ? 0 : errno;
    // The list is a run of NUL-terminated names.
    for (size_t pos = 0; pos < names->size();) {
        std::string name(names->c_str() + pos);
        pos += name.size() + 1;
        if (name.rfind("user.", 0) != 0) continue;
        std::optional<std::string> value = ReadSized(
            [&](char* buf, size_t size) { return fgetxattr(src_fd, name.c_str(), buf, size); });
        if (!value) {
            if (errno == ENODATA) continue;  // removed since the list was taken
            return errno;
        }
        if (fsetxattr(dst_fd, name.c_str(), value->data(), value->size(), 0) != 0) return errno;
    }
    return 0;
}

}  // namespace xattr_util

std::optional<std::string> PropertyAttributeName(std::string_view property) {
    if (property == "title") return "user.dublincore.title";
    if (property == "author") return "user.xdg.referrer.url";
    if (property == "comments") return "user.xdg.comment";
    return std::nullopt;
}

std::string ReadFileProperty(const std::filesystem::path& file, std::string_view property) {
    std::optional<std::string> attr = PropertyAttributeName(property);
    if (!attr) return {};
    std::optional<std::string> value = ReadSized(
        [&](char* buf, size_t size) { return getxattr(file.c_str(), attr->c_str(), buf, size); });
    return value ? *value : std::string();
}

// The file whose attributes a write may change: the file itself, or for a symbolic link its
// target when that lies inside the link's own folder (or below it). A link that leaves the folder
// gives nullopt: a library entry must not tag a file elsewhere.
std::optional<std::filesystem::path> PropertyTarget(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_symlink(file, ec)) return ec ? std::nullopt : std::optional(file);
    const fs::path target = fs::canonical(file, ec);
    if (ec) return std::nullopt;
    const fs::path folder = fs::canonical(fs::absolute(file, ec).parent_path(), ec);
    if (ec) return std::nullopt;
    auto t = target.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++t)
        if (t == target.end() || *t != *f) return std::nullopt;
    return target;
}

bool WriteFileProperty(const std::filesystem::path& file, std::string_view property,
                       std::string_view value) {
    std::optional<std::string> attr = PropertyAttributeName(property);
    if (!attr) return false;
    const std::optional<std::filesystem::path> target = PropertyTarget(file);
    if (!target) return false;
    // lsetxattr: should the name have become a link since the check, the write fails (a link
    // takes no user attributes) instead of following it.
    return lsetxattr(target->c_str(), attr->c_str(), value.data(), value.size(), 0) == 0;
}

bool CopyFileProperties(const std::filesystem::path& src, const std::filesystem::path& dst) {
    int src_fd = OpenForAttributes(src);
    if (src_fd < 0) return false;
    int dst_fd = OpenForAttributes(dst);
    if (dst_fd < 0) {
        close(src_fd);
        return false;
    }
    int err = xattr_util::CopyUserAttributes(src_fd, dst_fd);
    close(src_fd);
    close(dst_fd);
    return err == 0;
}

}  // namespace vz
