// A fresh folder per test, removed with everything in it afterwards. It is made in /tmp when /tmp
// keeps user extended attributes, else under the current (build) folder, so property tests run
// on a file system that has them.
#pragma once

#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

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

// Writes a file whole, making its folders first.
inline void WriteFile(const std::filesystem::path& file, std::string_view content) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

inline std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class TempDir {
  public:
    TempDir() {
        static const bool in_tmp = KeepsUserAttributes("/tmp");
        const std::filesystem::path base = in_tmp ? "/tmp" : std::filesystem::current_path();
        for (const std::filesystem::path& folder : {base, std::filesystem::path("/tmp")}) {
            // A user who may not write the build folder (tests run as nobody) falls back to /tmp.
            std::string pattern = (folder / "vz-test-XXXXXX").string();
            if (mkdtemp(pattern.data())) {
                path_ = pattern;
                break;
            }
        }
    }
    ~TempDir() {
        if (path_.empty()) return;
        // Tools such as xorriso unpack folders read-only; make them writable so they can go.
        std::error_code ec;
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ec);
        }
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::filesystem::path Write(std::string_view name, std::string_view content) const {
        const std::filesystem::path p = path_ / name;
        WriteFile(p, content);
        return p;
    }
    std::string Read(std::string_view name) const { return ReadFile(path_ / name); }

  private:
    std::filesystem::path path_;
};

}  // namespace vz::testing
