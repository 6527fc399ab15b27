/*
 * Builds the list of capture devices from ffmpeg's listings, formats the recording caption, names
 * the recording file, picks ffmpeg's last meaningful line, and drives one AudioRecording. Start
 * launches ffmpeg through FfmpegRun and hands Run to a thread of its own. That thread blocks in
 * Finish, turns each progress position into a caption and reports only changes. When ffmpeg ends,
 * Run sets ended_ and reports whether Stop caused it. Stop acts only once and starts a stopper
 * thread. Close clears the events under events_mutex_ before stopping and joining both threads, so
 * nothing is reported after it returns.
 */
#include "acquisition/audio_recorder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/ffmpeg_runner.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace vz {

namespace {

// How long ffmpeg may take to finish its file after SIGINT before it is killed.
constexpr std::chrono::milliseconds kStopGrace{5000};

// Runs one listing command with these folders searched first and returns only its captured output;
// the exit status is not looked at, and the run is bounded at 20 seconds.
std::string ToolOutput(const ToolArgs& args, const std::vector<fs::path>& tools) {
    ProcessSpec spec;
    spec.argv = args;
    spec.search_first = tools;
    return RunProcess(spec, std::chrono::seconds(20)).output;
}

}  // namespace

std::vector<AudioDevice> AudioDeviceList(const std::vector<AudioSource>& sources,
                                         const std::string& default_sink) {
    std::vector<AudioDevice> devices;
    // Inserting at the front reverses the order: sources A, B, C give C, B, A.
    for (const AudioSource& s : sources)
        devices.insert(devices.begin(), AudioDevice{s.name, s.description, false});
    // A lone device is ticked whatever it is. With several, only those named default_sink +
    // ".monitor" are ticked (sink "x" ticks "x.monitor"), and with no default sink none is.
    if (devices.size() == 1) {
        devices[0].ticked = true;
    } else if (!default_sink.empty()) {
        for (AudioDevice& d : devices)
            if (d.name == default_sink + ".monitor") d.ticked = true;
    }
    return devices;
}

std::vector<AudioDevice> ListAudioDevices(const std::vector<fs::path>& tool_folders) {
    const std::vector<AudioSource> sources =
        ParseAudioSources(ToolOutput(ListAudioSourcesCommand(), tool_folders));
    std::string default_sink;
    // The sink listing runs only when there is a choice to make; with one source or none,
    // AudioDeviceList ignores default_sink. When several sinks are marked default, the last one
    // read wins.
    if (sources.size() > 1) {
        for (const AudioSource& sink :
             ParseAudioSources(ToolOutput(ListAudioSinksCommand(), tool_folders)))
            if (sink.is_default) default_sink = sink.name;
    }
    return AudioDeviceList(sources, default_sink);
}

std::string RecordingCaption(double seconds) {
    // Up to a century; nothing larger is a recording's time.
    const double shown = seconds > 0 ? std::min(seconds, 3.2e9) : 0;
    // Fractions are dropped, not rounded, so 59.9 s shows 00:59. NaN and non-positive inputs
    // became 0 above, and the 3.2e9 cap keeps the value well inside long long.
    const auto total = static_cast<long long>(std::floor(shown));
    char text[64];
    // From 3600 s on, hours appear: 3725 s gives 3725/3600 = 1, 3725/60 % 60 = 2 and 3725 % 60 =
    // 5, so REC..01:02:05. Below that, minutes are not wrapped, and 3599 s gives REC..59:59.
    if (total >= 3600)
        std::snprintf(text, sizeof text, "REC..%02lld:%02lld:%02lld", total / 3600, total / 60 % 60,
                      total % 60);
    else
        std::snprintf(text, sizeof text, "REC..%02lld:%02lld", total / 60, total % 60);
    return text;
}

fs::path AudioRecordPath(const fs::path& folder, std::time_t when, std::string_view format) {
    std::string lower(format);
    // Each byte goes to tolower through unsigned char so it never sees a negative value; format
    // "MP3" with time 42 gives "42.mp3".
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folder / (std::to_string(static_cast<long long>(when)) + "." + lower);
}

std::string LastFfmpegLine(std::string_view output) {
    std::string last;
    std::size_t start = 0;
    while (start < output.size()) {
        // Both CR and LF end a line, so each progress update that ffmpeg overwrites with CR is its
        // own line; the empty line between a CR and an LF is skipped below.
        std::size_t end = output.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = output.size();
        std::string_view line = output.substr(start, end - start);
        while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
        const bool progress = line.find("time=") != std::string_view::npos &&
                              line.find("size=") != std::string_view::npos;
        // Lines holding both time= and size= count as progress and are dropped, as are lines
        // beginning "Exiting normally"; of the rest, the last one wins.
        if (!line.empty() && !progress && line.rfind("Exiting normally", 0) != 0)
            last = std::string(line);
        // When end is output.size(), stepping past it ends the loop.
        start = end + 1;
    }
    return last;
}

std::unique_ptr<AudioRecording> AudioRecording::Start(const std::vector<std::string>& sources,
                                                      const fs::path& output,
                                                      const std::vector<fs::path>& tools,
                                                      Events events, std::string* error) {
    FfmpegJob job;
    job.argv = AudioRecordCommand(sources, output);
    job.search_first = tools;
    // Written in place: the recordings monitor waits until ffmpeg lets go of the file.
    auto ffmpeg = std::make_shared<FfmpegRun>();
    // On a failed start, *error is left to FfmpegRun::Start, and no recording or thread exists.
    if (!ffmpeg->Start(job, error)) return nullptr;
    // The constructor is private, so make_unique cannot be used here.
    std::unique_ptr<AudioRecording> recording(new AudioRecording());
    recording->ffmpeg_ = std::move(ffmpeg);
    recording->events_ = std::move(events);
    // The thread holds a raw pointer. It stays valid because the destructor runs Close, which
    // joins thread_ before any member is destroyed.
    recording->thread_ = std::thread([r = recording.get()] { r->Run(); });
    return recording;
}

AudioRecording::~AudioRecording() { Close(); }

pid_t AudioRecording::Pid() const { return ffmpeg_ ? ffmpeg_->Pid() : -1; }

template <typename F>
void AudioRecording::Report(F&& f) {
    // The mutex is held through the whole callback, so Close's clearing of events_ waits for a
    // report in progress. A callback must not call Close, which takes this same mutex.
    std::lock_guard lock(events_mutex_);
    f(events_);
}

void AudioRecording::Run() {
    std::string shown;
    // Finish blocks until ffmpeg ends and passes the elapsed seconds to this function. shown keeps
    // the last caption, so a report goes out only when the whole-second caption changes.
    const FfmpegResult result = ffmpeg_->Finish({[&](double position) {
                                                     const std::string caption =
                                                         RecordingCaption(position);
                                                     if (caption == shown) return;
                                                     shown = caption;
                                                     Report([&](Events& e) {
                                                         if (e.progress) e.progress(caption);
                                                     });
                                                 },
                                                 {}});
    // Set before the ended report, so Ended() is already true when the callback runs.
    ended_ = true;
    const bool by_stop = stop_requested_.load();
    // After Stop the last line is left empty; only a run that ended by itself reports one.
    const std::string last = by_stop ? std::string() : LastFfmpegLine(result.messages);
    Report([&](Events& e) {
        if (e.ended) e.ended(by_stop, last);
    });
}

void AudioRecording::Stop() {
    // exchange lets only the first call start the stopper. Later calls, including the one from
    // Close, return at once.
    if (stop_requested_.exchange(true)) return;
    // The runner signals this ffmpeg's own process group once, waits for it to finish its file
    // and kills it only after the grace period; it waits on a thread of its own.
    std::lock_guard lock(stopper_mutex_);
    // The lambda holds its own shared_ptr to the runner. stopper_mutex_ orders this assignment
    // against Close's join.
    stopper_ = std::thread([ffmpeg = ffmpeg_] { ffmpeg->Stop(kStopGrace); });
}

void AudioRecording::Close() {
    {
        std::lock_guard lock(events_mutex_);
        // Cleared first, so no report reaches the window while Close waits below.
        events_ = {};
    }
    Stop();
    // thread_ is joined before stopper_. Run returns once ffmpeg ends, whether after SIGINT or
    // after the kill that follows the grace period.
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(stopper_mutex_);
    if (stopper_.joinable()) stopper_.join();
}

}  // namespace vz
