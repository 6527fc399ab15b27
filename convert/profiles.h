// The conversion profiles of "profiles.xml" and the converter's output names.
//
// "profiles.xml" lists categories > groups > profiles; each profile holds the entries of the eight
// parameter boxes with their default and auto marks, optional limits per video codec, and the
// output extension. The program reads it at every step (so edits by hand count at once) and
// rewrites it for two things only: the mark of the profile chosen last ("user") and the output
// folder. Writes go to a temporary file in the same folder, then rename.
//
// Display-free; the converter window calls these on the main thread.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

// The eight parameter boxes, in the order a profile fills them.
enum ParamIndex : int {
    kVideoCodec = 0,
    kFrameSize,
    kVideoBitrate,
    kFrameRate,
    kAudioCodec,
    kAudioBitrate,
    kSampleRate,
    kChannels,
    kParamCount
};

// One box's entries and the position selected by default (0 without a mark).
struct ParamList {
    std::vector<std::string> entries;
    int default_pos = 0;
    bool operator==(const ParamList&) const = default;
};
using ProfileParams = std::array<ParamList, kParamCount>;

// One item of the profile tree: a category, a group or (without children) a profile. `user` marks
// the profile chosen last.
struct ProfileTreeItem {
    std::string text;
    std::vector<ProfileTreeItem> children;
    bool user = false;
};

// The output folder and extension of this process, kept from one opening of the converter to
// the next. The folder ends in '/'; the extension has no dot and starts as "ext". Main thread.
extern std::string g_strConverterOutputFolder;
extern std::string g_strConverterExtension;

// The user's documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs, else ~/Documents) followed
// by "Vezudidirez/".
std::string DefaultConverterOutputFolder();

class ProfileStore {
  public:
    explicit ProfileStore(std::filesystem::path file) : file_(std::move(file)) {}

    // False when the file cannot be read or has no `root`.
    bool Readable() const;

    // The tree: categories in document order; under each the groups whose `in_category` holds the
    // category's `name`, under each group the profiles whose `groups` holds the group's `name`.
    // Category and group descriptions have their English names replaced by the UI texts. Empty
    // when the file is unreadable.
    std::vector<ProfileTreeItem> BuildTree() const;

    // `root`'s `output_folder`; "" when missing or unreadable.
    std::string OutputFolder() const;
    // Stores the folder in `root`'s `output_folder`; false when the file could not be written.
    bool SetOutputFolder(const std::string& folder);

    struct Applied {
        ProfileParams params;
        std::string file_ext;
        bool saved = false;  // the file was rewritten (a new "user" mark)
    };
    // Applies the profile named `name`: it gets the "user" mark, every other profile loses it
    // (the file is rewritten only when the mark is new). auto_params lets `auto` marks choose the
    // default as `default` marks do; the last mark wins. nullopt when the file is unreadable or
    // has no such profile.
    std::optional<Applied> Apply(std::string_view name, bool auto_params);

    // The size and video bit-rate lists of profile `name` once the limits for video codec
    // `video_codec` are applied: each list that a matching limit caps with `max` ends at the first
    // entry equal to it (a `max` not in the list leaves the list whole). nullopt when the profile
    // has no `video` or no `limits`.
    struct Limited {
        ParamList size;
        ParamList bitrate;
    };
    std::optional<Limited> LimitedVideoLists(std::string_view name, std::string_view video_codec,
                                             bool auto_params) const;

  private:
    std::filesystem::path file_;
};

// Output names.

// folder + safe file name of the title + "." + extension. A title that leaves no file name
// uses the input file's base name.
std::string OutputPathFor(const std::string& folder, std::string_view title,
                          const std::filesystem::path& input, std::string_view extension);

// The path with its suffix "." + old_ext replaced by "." + new_ext; unchanged when it does not
// end in "." + old_ext (a ".mp4" inside a title stays).
std::string ReplaceOutputExtension(const std::string& path, std::string_view old_ext,
                                   std::string_view new_ext);

// The path with its leading folder old_folder replaced by new_folder; unchanged when it does
// not start with old_folder.
std::string ReplaceOutputFolder(const std::string& path, std::string_view old_folder,
                                std::string_view new_folder);

// A folder as the program stores it: a trailing '/', and "//" reduced to "/".
std::string NormalizeFolder(std::string folder);

// Paths that repeat an earlier one get " (2)", " (3)" ... before their extension, so that no two
// rows write the same file.
void MakeOutputPathsDistinct(std::vector<std::string>& paths);

}  // namespace vz
