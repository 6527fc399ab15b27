// The pairing of a media file's base name with the index of its images in the media list's two
// image lists (32x32 and 16x16 receive one image each per file, in the same order, so one index
// serves both). The table only grows; entries of deleted files stay for the process.
//
// Written on the main thread (where the image lists are), read from any thread: the refresh
// worker asks FindImageIndex to decide whether a file's images still have to be made.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vz {

struct ImagesIndexes {
    int Index = -1;
    std::string Name;  // base name
};

class ImagesIndexesTable {
  public:
    void Append(int index, std::string name);
    // Index of the first entry whose name equals base exactly, or -1.
    int FindImageIndex(std::string_view base) const;
    std::vector<ImagesIndexes> Snapshot() const;
    void Clear();  // a new media list (one per main window) starts from an empty table

  private:
    mutable std::mutex mutex_;
    std::vector<ImagesIndexes> entries_;
    std::unordered_map<std::string, int> first_index_;  // name -> index of its first entry
};

// The process-wide table (ImagesIndexesArr).
ImagesIndexesTable& ImagesIndexesArr();
int FindImageIndex(std::string_view base);

}  // namespace vz
