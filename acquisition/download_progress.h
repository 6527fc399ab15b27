// What the main window shows of the running downloads. The part threads only add to the
// records' byte counts; the window reads them here a few times a second (its progress timer) and
// writes the texts into the queue rows and its caption, on the main thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vz {

class VideoQueue;

struct QueueRowProgress {
    std::string text;      // column 1: "37%", or "Live" for a live stream
    std::string caption;   // the caption while this row is the top row: text + "..Downloading"
    bool running = false;  // false once complete: then the caption is left alone
};

// The progress of the record with this ID; nullopt when there is none, or it was cancelled or
// given up (its row keeps the text it has, such as "Timeout"). Takes the queue lock briefly.
std::optional<QueueRowProgress> RowProgress(VideoQueue& queue, std::string_view id);

}  // namespace vz
