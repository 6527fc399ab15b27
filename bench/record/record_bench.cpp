// One screen recording and its import, measured:
//   recording  our Recorder script started from the program folder as the main window starts it,
//              left to record for the given seconds on the display in DISPLAY, then ended as the
//              main window ends it (SIGTERM to its process group, waiting for it): the frames in
//              the file against the frames asked for (25 a second of the time it ran), ffmpeg's
//              CPU seconds, and the time from the stop to the finished file;
//   import     the recordings monitor's import of that file (probe, stream copy in Temp, title,
//              move into the library under a free name; no window) against the same ffmpeg copy
//              started by hand, interleaved, medians of the rounds.
// Usage: record_bench <program folder holding Recorder> <seconds> <import rounds>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/recordings_monitor.h"
#include "acquisition/screen_recorder.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Millis(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// User and system CPU seconds of a running process, from /proc.
double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::atof(field.c_str());
        if (i == 15) break;
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

long long FramesIn(const fs::path& file) {
    const vz::ProcessResult r = vz::RunProcess(
        {{"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
          "stream=nb_read_frames", "-of", "default=nokey=1:noprint_wrappers=1", file.string()},
         {},
         {}});
    return std::atoll(r.output.c_str());
}

class NoEvents : public vz::RecordingEvents {
  public:
    void SetCaption(const std::string&) override {}
    void ShowTrayBalloon(const std::string&) override {}
    void InsertVideoToTable(const fs::path&, const std::string&) override {}
};

// The import takes the recording out of TempRecords: each round first puts it back there, as a
// hard link to the kept file.
double OurImport(const fs::path& kept, const fs::path& records, const fs::path& work) {
    fs::create_hard_link(kept, records / kept.filename());
    NoEvents events;
    vz::RecordingsSetup setup;
    setup.folders = [&] { return vz::RecordingsFolders{records, work / "Videos", work / "Temp"}; };
    setup.in_use = [](const fs::path&) { return false; };
    setup.events = &events;
    vz::RecordingsMonitor monitor(std::move(setup));
    const auto t0 = Clock::now();
    const int imported = monitor.ImportPendingAtClose();
    const auto t1 = Clock::now();
    if (imported != 1) {
        std::fprintf(stderr, "our import failed\n");
        std::exit(1);
    }
    fs::remove_all(work / "Videos");
    fs::create_directories(work / "Videos");
    return Millis(t0, t1);
}

double HandImport(const fs::path& recording, const fs::path& out) {
    fs::remove(out);
    const auto t0 = Clock::now();
    const vz::ProcessResult r = vz::RunProcess(
        {{"ffmpeg", "-nostdin", "-i", recording.string(), "-vcodec", "copy", out.string()},
         {},
         {}});
    const auto t1 = Clock::now();
    if (r.exit_status != 0) {
        std::fprintf(stderr, "ffmpeg failed:\n%s\n", r.output.c_str());
        std::exit(1);
    }
    fs::remove(out);
    return Millis(t0, t1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <program folder> <seconds> <import rounds>\n", argv[0]);
        return 2;
    }
    const fs::path program = fs::absolute(argv[1]);
    const int seconds = std::max(1, std::atoi(argv[2]));
    const int rounds = std::max(1, std::atoi(argv[3]));
    const fs::path records = program / "TempRecords";
    fs::remove_all(records);
    for (const char* sub : {"TempRecords", "Videos", "Temp"}) fs::create_directories(program / sub);

    const pid_t pid = vz::StartScreenRecorder(program);
    if (pid < 0) {
        std::fprintf(stderr, "the Recorder did not start\n");
        return 1;
    }
    fs::path recording;
    const auto wait_end = Clock::now() + std::chrono::seconds(20);
    while (recording.empty() && Clock::now() < wait_end) {
        for (const auto& e : fs::directory_iterator(records)) recording = e.path();
        if (recording.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (recording.empty()) {
        std::fprintf(stderr, "the Recorder made no file\n");
        return 1;
    }
    const auto started = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = CpuSeconds(pid);
    const auto stop = Clock::now();
    vz::StopScreenRecorder(std::chrono::seconds(20));
    const auto finished = Clock::now();

    const double ran = std::chrono::duration<double>(stop - started).count();
    const long long asked = static_cast<long long>(ran * 25 + 0.5);
    const long long frames = FramesIn(recording);
    const double share = asked > 0 ? 100.0 * static_cast<double>(frames) / asked : 0;
    std::printf(
        "recorded %.2f s: %lld of %lld frames (%.1f %%), ffmpeg CPU %.2f s (%.2f cores), "
        "stop to finished file %.0f ms\n",
        ran, frames, asked, share, cpu, cpu / ran, Millis(stop, finished));

    const fs::path work = program / "bench-import";
    fs::create_directories(work / "Videos");
    fs::create_directories(work / "Temp");
    fs::create_directories(work / "kept");
    const fs::path kept = work / "kept" / recording.filename();
    fs::rename(recording, kept);
    OurImport(kept, records, work);  // one of each first: the file in the page cache for both
    HandImport(kept, work / "hand.mp4");
    std::vector<double> ours, hand;
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            ours.push_back(OurImport(kept, records, work));
            hand.push_back(HandImport(kept, work / "hand.mp4"));
        } else {
            hand.push_back(HandImport(kept, work / "hand.mp4"));
            ours.push_back(OurImport(kept, records, work));
        }
    }
    const double diff = Median(ours) - Median(hand);
    std::printf("import: ours %.1f ms, ffmpeg by hand %.1f ms, ours-hand %.1f ms\n", Median(ours),
                Median(hand), diff);
    const bool frames_met = share >= 98.0;
    const bool import_met = diff <= 50.0;
    std::printf("marks: frames >= 98 %%: %s; import within 50 ms of the hand copy: %s\n",
                frames_met ? "met" : "NOT met", import_met ? "met" : "NOT met");
    fs::remove_all(work);
    return frames_met && import_met ? 0 : 1;
}
