// Screen recordings and the import of one, measured in rounds:
//   recording  our Recorder script started from the program folder as the main window starts it,
//              left to record for the given seconds on the display in DISPLAY, then ended as the
//              main window ends it (SIGTERM to its process group, waiting for it): the frames in
//              the file against the frames asked for (25 a second of the time it ran), ffmpeg's
//              CPU seconds, and the time from the stop to the finished file; one recording a
//              round, medians with their spread;
//   import     the recordings monitor's import of a recording (the stream copy in Temp, its
//              description read as the probe, title, move into the library under a free name; no
//              window) beside the same ffmpeg copy started by hand, both timed here around the
//              same span, taking turns in rounds; after each round both files must hold the same
//              streams, or the bench fails.
// Prints the medians with their spread (min-max), the marks (frames at least 98 % of those asked
// for; the import within 50 ms of the hand copy, taken on the median of the rounds'
// differences), the load and the cores it ran on.
// Usage: record_bench <program folder holding Recorder> <seconds> <recordings> <import rounds>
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
#include "bench/bench_rounds.h"
#include "bench/same_streams.h"
#include "common/media_tools.h"
#include "platform/process.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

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

struct Recording {
    double share = 0;    // frames in the file, percent of those asked for
    double cores = 0;    // ffmpeg's CPU seconds per second recorded
    double stop_ms = 0;  // from the stop to the finished file
    fs::path file;
};

// One recording of the given seconds; the file stays in TempRecords.
Recording Record(const fs::path& program, int seconds) {
    const fs::path records = program / "TempRecords";
    const pid_t pid = vz::StartScreenRecorder(program);
    if (pid < 0) {
        std::fprintf(stderr, "the Recorder did not start\n");
        std::exit(1);
    }
    Recording rec;
    const auto wait_end = Clock::now() + std::chrono::seconds(20);
    while (rec.file.empty() && Clock::now() < wait_end) {
        for (const auto& e : fs::directory_iterator(records)) rec.file = e.path();
        if (rec.file.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (rec.file.empty()) {
        std::fprintf(stderr, "the Recorder made no file\n");
        std::exit(1);
    }
    const auto started = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double cpu = CpuSeconds(pid);
    const auto stop = Clock::now();
    vz::StopScreenRecorder(std::chrono::seconds(20));
    const auto finished = Clock::now();

    const double ran = std::chrono::duration<double>(stop - started).count();
    const long long asked = static_cast<long long>(ran * 25 + 0.5);
    const long long frames = FramesIn(rec.file);
    rec.share = asked > 0 ? 100.0 * static_cast<double>(frames) / asked : 0;
    rec.cores = cpu / ran;
    rec.stop_ms = Millis(stop, finished);
    std::printf(
        "recorded %.2f s: %lld of %lld frames (%.1f %%), ffmpeg CPU %.2f s (%.2f cores), "
        "stop to finished file %.0f ms\n",
        ran, frames, asked, rec.share, cpu, rec.cores, rec.stop_ms);
    std::fflush(stdout);
    return rec;
}

class NoEvents : public vz::RecordingEvents {
  public:
    void SetCaption(const std::string&) override {}
    void ShowTrayBalloon(const std::string&) override {}
    void InsertVideoToTable(const fs::path&, const std::string&) override {}
};

// The import takes the recording out of TempRecords: each round first puts it back there, as a
// hard link to the kept file. *out is the file it put into the library.
double OurImport(const fs::path& kept, const fs::path& records, const fs::path& work,
                 fs::path* out) {
    fs::remove_all(work / "Videos");
    fs::create_directories(work / "Videos");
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
    for (const auto& e : fs::directory_iterator(work / "Videos")) *out = e.path();
    return Millis(t0, t1);
}

// The same copy as the import's, by hand.
double HandImport(const fs::path& recording, const fs::path& out) {
    fs::remove(out);
    const auto t0 = Clock::now();
    const vz::ProcessResult r = vz::RunProcess(
        {vz::FfmpegCommand({"-y", "-i", recording.string(), "-vcodec", "copy", out.string()}),
         {},
         {}});
    const auto t1 = Clock::now();
    if (r.exit_status != 0) {
        std::fprintf(stderr, "ffmpeg failed:\n%s\n", r.output.c_str());
        std::exit(1);
    }
    return Millis(t0, t1);
}

void CheckSameStreams(const fs::path& ours, const fs::path& hand) {
    const std::string diff = vz::bench::StreamDifference(ours, hand);
    if (diff.empty()) return;
    std::fprintf(stderr, "the imported file and the hand copy differ:\n%s", diff.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <program folder> <seconds> <recordings> <import rounds>\n",
                     argv[0]);
        return 2;
    }
    const fs::path program = fs::absolute(argv[1]);
    const int seconds = std::max(1, std::atoi(argv[2]));
    const int recordings = std::max(1, std::atoi(argv[3]));
    const int rounds = std::max(1, std::atoi(argv[4]));
    const fs::path records = program / "TempRecords";
    fs::remove_all(records);
    for (const char* sub : {"TempRecords", "Videos", "Temp"}) fs::create_directories(program / sub);
    const fs::path work = program / "bench-import";
    fs::create_directories(work / "Temp");
    fs::create_directories(work / "kept");
    std::printf("cores %s\n", vz::bench::CoreList(vz::bench::AllowedCores()).c_str());

    vz::bench::Side recorded{"recording"};
    std::vector<double> share, cores;
    fs::path kept;
    for (int r = 0; r < recordings; ++r) {
        Recording rec;
        recorded.Time([&] {
            rec = Record(program, seconds);
            return rec.stop_ms;
        });
        share.push_back(rec.share);
        cores.push_back(rec.cores);
        // The first recording is imported below; the others go.
        if (kept.empty()) {
            kept = work / "kept" / rec.file.filename();
            fs::rename(rec.file, kept);
        } else {
            fs::remove(rec.file);
        }
    }
    const vz::bench::Spread frames = vz::bench::SpreadOf(share);
    std::printf(
        "%d recordings of %d s: frames %s %% of those asked for, ffmpeg %s cores, stop to "
        "finished file %s ms; %s\n",
        recordings, seconds, vz::bench::Text(frames, "%.1f").c_str(),
        vz::bench::Text(vz::bench::SpreadOf(cores)).c_str(),
        vz::bench::Text(vz::bench::SpreadOf(recorded.times), "%.0f").c_str(),
        vz::bench::LoadText({&recorded}).c_str());

    const fs::path hand_out = work / "hand.mp4";
    fs::path ours_out;
    // One of each first: the file in the page cache for both.
    OurImport(kept, records, work, &ours_out);
    HandImport(kept, hand_out);
    CheckSameStreams(ours_out, hand_out);
    vz::bench::Side ours{"ours"}, hand{"hand"};
    for (int r = 0; r < rounds; ++r) {
        if (r % 2 == 0) {
            ours.Time([&] { return OurImport(kept, records, work, &ours_out); });
            hand.Time([&] { return HandImport(kept, hand_out); });
        } else {
            hand.Time([&] { return HandImport(kept, hand_out); });
            ours.Time([&] { return OurImport(kept, records, work, &ours_out); });
        }
        CheckSameStreams(ours_out, hand_out);
    }
    const vz::bench::Spread o = vz::bench::SpreadOf(ours.times),
                            h = vz::bench::SpreadOf(hand.times);
    // Each round's two runs went back to back, at much the same load.
    std::vector<double> diffs;
    for (int r = 0; r < rounds; ++r) diffs.push_back(ours.times[r] - hand.times[r]);
    const vz::bench::Spread d = vz::bench::SpreadOf(diffs);
    std::printf(
        "import, %d rounds taking turns: ours %s ms, ffmpeg by hand %s ms, ours-hand %s ms; "
        "every round's two files held the same streams; %s\n",
        rounds, vz::bench::Text(o, "%.1f").c_str(), vz::bench::Text(h, "%.1f").c_str(),
        vz::bench::Text(d, "%+.1f").c_str(), vz::bench::LoadText({&ours, &hand}).c_str());
    const bool frames_met = frames.median >= 98.0;
    const bool import_met = d.median <= 50.0;
    std::printf("marks: frames >= 98 %% (median): %s; import within 50 ms of the hand copy: %s\n",
                frames_met ? "met" : "NOT met", import_met ? "met" : "NOT met");
    fs::remove_all(work);
    return frames_met && import_met ? 0 : 1;
}
