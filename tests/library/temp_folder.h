// A fresh folder under the system's temporary folder, removed with everything in it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vz {

// Owns a uniquely named folder under the system temp folder, made by mkdtemp, and aborts if the
// folder cannot be made. The destructor removes the whole tree and ignores errors through
// error_code. Copying is deleted so that two objects never remove the same folder.
class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vzlib.XXXXXX").string();
        // mkdtemp rewrites the X's in place, so it needs the string's writable buffer, and the
        // result is read back from that same buffer.
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Creates any missing parent folders, so names may contain slashes, and replaces any earlier
    // content.
    std::filesystem::path Write(std::string_view name, std::string_view content) const {
        const std::filesystem::path p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    // A missing file reads as an empty string.
    std::string Read(std::string_view name) const {
        std::ifstream in(path_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::filesystem::path path_;
};

}  // namespace vz
