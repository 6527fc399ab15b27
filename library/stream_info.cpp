/*
 * Turns ffprobe's per-stream key/value blocks into a two-level display tree: a root naming the
 * file, then one node per video or audio stream whose children are "label + value" lines.
 * ReadStreamInfo runs the probe under a time limit, parses its output and passes the blocks to
 * BuildStreamInfoTree. BuildStreamInfoTree does all the labelling from the text table that Texts()
 * returns at call time, so it can also be fed hand-made blocks. The two field tables below fix
 * which keys appear and in what order.
 */
#include "library/stream_info.h"

#include <chrono>

#include "common/media_tools.h"
#include "common/texts/ui_texts.h"

namespace vz {

namespace {

// ffprobe gives up on nothing by itself on a file that makes it hang (a pipe named like a video).
constexpr std::chrono::seconds kProbeTimeLimit{60};

// Pairs an ffprobe key with a pointer to a UiTextTable member, so one static table can be read
// against whichever text table is current.
struct Field {
    const char* key;
    std::string UiTextTable::*label;
};

}  // namespace

StreamInfoNode BuildStreamInfoTree(std::string_view title, std::string_view format,
                                   const std::vector<std::map<std::string, std::string>>& blocks) {
    const UiTextTable& t = Texts();
    std::string name(title);
    // Title "clip" with format "MP4" gives "clip.MP4"; an empty format leaves just "clip".
    if (!format.empty()) name += "." + std::string(format);
    StreamInfoNode root{t.m_strFileInfoTitle + ": " + name, {}};

    // Built once. The order of the entries is the order of a stream's children; video adds size,
    // pixel format and frame rate, and audio adds sample rate and channels.
    static const Field kVideo[] = {
        {"duration", &UiTextTable::m_strDurationSec},
        {"codec_name", &UiTextTable::m_strCodecName},
        {"codec_long_name", &UiTextTable::m_strCodecFullName},
        {"profile", &UiTextTable::m_strCodecProfile},
        {"width", &UiTextTable::m_strWidth},
        {"height", &UiTextTable::m_strHeight},
        {"pix_fmt", &UiTextTable::m_strPixelFormat},
        {"r_frame_rate", &UiTextTable::m_strFrameRateFps},
        {"bit_rate", &UiTextTable::m_strBitrateBps},
        {"TAG:creation_time", &UiTextTable::m_strCreationTime},
        {"TAG:language", &UiTextTable::m_strLanguageLabel},
    };
    static const Field kAudio[] = {
        {"duration", &UiTextTable::m_strDurationSec},
        {"codec_name", &UiTextTable::m_strCodecName},
        {"codec_long_name", &UiTextTable::m_strCodecFullName},
        {"profile", &UiTextTable::m_strCodecProfile},
        {"sample_rate", &UiTextTable::m_strSampleRateHz},
        {"bit_rate", &UiTextTable::m_strBitrateBps},
        {"channels", &UiTextTable::m_strChannelsLabel},
        {"TAG:creation_time", &UiTextTable::m_strCreationTime},
        {"TAG:language", &UiTextTable::m_strLanguageLabel},
    };
    for (const auto& block : blocks) {
        const auto type = block.find("codec_type");
        if (type == block.end()) continue;
        const bool video = type->second == "video";
        // Only "video" and "audio" go on, so a "subtitle" or "data" block gives no node.
        if (!video && type->second != "audio") continue;
        const auto index = block.find("index");
        // Without an "index" key, the stream-number label is followed straight by the suffix.
        StreamInfoNode stream{t.m_strStreamNumber + (index == block.end() ? "" : index->second) +
                                  (video ? t.m_strVideoStreamSuffix : t.m_strAudioStreamSuffix),
                              {}};
        // Appends only to this block's own node and reads only this block, so a value never
        // carries over from another stream.
        auto add = [&](const Field* fields, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) {
                const auto it = block.find(fields[i].key);
                if (it == block.end() || it->second.empty()) continue;
                const std::string_view key = fields[i].key;
                // These two values are ffprobe's placeholders for "none", so they are dropped like
                // empty values.
                if (key == "profile" && it->second == "unknown") continue;
                if (key == "TAG:language" && it->second == "und") continue;
                // No separator is added here: key "width" with value "1920" gives the m_strWidth
                // text immediately followed by "1920".
                stream.children.push_back({t.*(fields[i].label) + it->second, {}});
            }
        };
        if (video)
            add(kVideo, std::size(kVideo));
        else
            add(kAudio, std::size(kAudio));
        // A stream with none of the listed values still gets its node, with no children.
        root.children.push_back(std::move(stream));
    }
    return root;
}

StreamInfoNode ReadStreamInfo(const std::filesystem::path& file, std::string_view title,
                              std::string_view format) {
    std::vector<std::map<std::string, std::string>> blocks;
    // An empty path skips the probe, so the tree then holds only the root.
    if (!file.empty())
        blocks = ParseStreamList(RunMediaTool(StreamListCommand(file), kProbeTimeLimit));
    return BuildStreamInfoTree(title, format, blocks);
}

}  // namespace vz
