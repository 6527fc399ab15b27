// The audio recorder's work without its window: which sound devices there are, and one recording
// through ffmpeg's PulseAudio input into TempRecords.
//
// A recording runs ffmpeg (AudioRecordCommand: several devices are mixed into one stream) through
// the ffmpeg runner on a thread of its own, reads its output to the end (an unread pipe would
// stall it) and reports the elapsed time that ffmpeg reports on its progress pipe. Stop sends
// SIGINT to this recording's own ffmpeg, which
// then finishes its file; a second Stop sends nothing more. When ffmpeg ends by itself (a device
// that went away, no sound server) the end is reported with ffmpeg's last line. Close detaches
// the reports, stops and waits: after it returns nothing is reported any more, so a closed
// window is never touched.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/media_tools.h"

namespace vz {

class FfmpegRun;

// One device as the window lists it.
struct AudioDevice {
    std::string name;         // what ffmpeg is given
    std::string description;  // what the user sees ("" shows the name)
    bool ticked = false;
};

// The list from ffmpeg's sources, top first: the reverse of ffmpeg's order (each device goes to
// the top as it is read). A single device is ticked; among several, the monitor of the default
// output (default_sink + ".monitor"), which records what the speakers play.
std::vector<AudioDevice> AudioDeviceList(const std::vector<AudioSource>& sources,
                                         const std::string& default_sink);

// Runs ffmpeg's two listings (sources, and outputs for the default one) and builds the list;
// empty without ffmpeg or a sound server. Blocks for a fraction of a second: call it on a worker.
std::vector<AudioDevice> ListAudioDevices(const std::vector<std::filesystem::path>& tool_folders);

// The caption while recording: "REC.." and the elapsed time as ffmpeg prints it, whole seconds,
// without hours while there are none: 7 s "REC..00:07", 85 s "REC..01:25", "REC..01:02:03".
std::string RecordingCaption(double seconds);

// The recording file: folder / (seconds + "." + format in lower case), e.g. ".../1700000000.mp3".
std::filesystem::path AudioRecordPath(const std::filesystem::path& folder, std::time_t when,
                                      std::string_view format);

// The last line ffmpeg printed that is not progress; "" when there is none.
std::string LastFfmpegLine(std::string_view output);

class AudioRecording {
  public:
    struct Events {
        // The caption for the elapsed time (RecordingCaption), when it changes.
        std::function<void(const std::string& caption)> progress;
        // ffmpeg has ended: by_stop tells whether Stop ended it; last_line is its last line
        // when it ended by itself.
        std::function<void(bool by_stop, const std::string& last_line)> ended;
    };

    // Starts ffmpeg; nullptr when it cannot be started (*error then says why).
    static std::unique_ptr<AudioRecording> Start(const std::vector<std::string>& sources,
                                                 const std::filesystem::path& output,
                                                 const std::vector<std::filesystem::path>& tools,
                                                 Events events, std::string* error = nullptr);
    ~AudioRecording();  // Close()

    // Asks ffmpeg to finish (SIGINT to its own process); returns at once. A recording that does
    // not end within the grace period is killed.
    void Stop();
    // No further reports; stops and waits until ffmpeg and the threads have ended.
    void Close();
    bool Ended() const { return ended_.load(); }
    pid_t Pid() const;

  private:
    AudioRecording() = default;
    void Run();
    template <typename F>
    void Report(F&& f);

    std::shared_ptr<FfmpegRun> ffmpeg_;
    std::mutex events_mutex_;
    Events events_;  // cleared by Close
    std::atomic<bool> stop_requested_{false};
    std::atomic<bool> ended_{false};
    std::mutex stopper_mutex_;
    std::thread stopper_;
    std::thread thread_;
};

}  // namespace vz
