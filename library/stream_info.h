// What the file information dialog (page1) shows: a root node for the file and one node per video
// or audio stream with its labelled properties, from ffprobe's stream list. Display-free.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

struct StreamInfoNode {
    std::string text;
    std::vector<StreamInfoNode> children;
};

// The tree for a file shown as title ("clip") and format ("MP4", or ""), from the streams that
// ParseStreamList reads. Root: "File information: clip.MP4". Each video or audio block gives a
// node "Stream #<index> (video stream)" or "(audio stream)" with a child "<label><value>" for each
// value the block has and that is not empty (a profile "unknown" and a language "und" are left
// out). Other stream types give no node. Each block stands alone: a value one block lacks is not
// taken from the block before it.
StreamInfoNode BuildStreamInfoTree(std::string_view title, std::string_view format,
                                   const std::vector<std::map<std::string, std::string>>& blocks);

// Runs ffprobe on the file and builds its tree. Waits for ffprobe: call it where waiting is fine.
StreamInfoNode ReadStreamInfo(const std::filesystem::path& file, std::string_view title,
                              std::string_view format);

}  // namespace vz
