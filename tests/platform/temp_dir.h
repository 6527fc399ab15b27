// A fresh folder per test, removed afterwards. It is made in /tmp when /tmp keeps user extended
// attributes, else under the current (build) folder, so property tests run on a file system
// that has them.
#pragma once

#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vz::testing {

inline bool KeepsUserAttributes(const std::filesystem::path& folder) {
    std::string probe = (folder / "vz-xattr-probe-XXXXXX").string();
    int fd = mkstemp(probe.data());
    if (fd < 0) return false;
    bool ok = fsetxattr(fd, "user.vz.probe", "1", 1, 0) == 0;
    close(fd);
    unlink(probe.c_str());
    return ok;
}

class TempDir {
  public:
    TempDir() {
        std::filesystem::path base = "/tmp";
        if (!KeepsUserAttributes(base)) base = std::filesystem::current_path();
        std::string pattern = (base / "vz-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline void WriteFile(const std::filesystem::path& file, const std::string& content) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vz::testing
