// Times cuts of spans of one clip, interleaved, in rounds:
//   ours   the cutter's cut without its window: output name, free path, argument vector, and the
//          run on a worker thread with progress and exit status, as the dialog starts it;
//   hand   ffmpeg -ss S -i src -t L -c copy out, started directly;
//   after  ffmpeg -i src -ss S -t L -c copy out (the seek after the input), for comparison.
// Prints the median wall time of each per span, and ours minus hand.
// Usage: cut_bench <clip> <work folder> <rounds> <start seconds>...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "convert/cut_rules.h"
#include "convert/cut_run.h"
#include "platform/process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSpanSeconds = 30.0;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Millis(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The cut as the dialog runs it, from the click to the result on the calling thread.
double Ours(const std::filesystem::path& clip, const std::filesystem::path& docs, double start) {
    const auto t0 = Clock::now();
    const vz::CutSpan span{vz::SecondsText(start), vz::SecondsText(start + kSpanSeconds),
                           vz::SecondsText(kSpanSeconds)};
    const std::filesystem::path folder = vz::CutOutputFolder(docs);
    std::filesystem::create_directories(folder);
    const std::filesystem::path out =
        vz::FreeOutputPath(folder, vz::CutOutputName("bench clip", "MP4"));
    vz::CutRun run;
    vz::CutResult result;
    std::thread worker([&] {
        result = run.RunCutterCommand(vz::CutCommand(clip, span, {}), out,
                                      vz::SpanWholeSeconds(span.length));
    });
    worker.join();
    const auto t1 = Clock::now();
    if (!result.ok) {
        std::fprintf(stderr, "our cut failed:\n%s\n", result.output.c_str());
        std::exit(1);
    }
    std::filesystem::remove(out);
    return Millis(t0, t1);
}

double Ffmpeg(const std::filesystem::path& clip, const std::filesystem::path& out, double start,
              bool seek_before_input) {
    std::vector<std::string> argv = {"ffmpeg", "-nostdin"};
    const std::string s = vz::SecondsText(start), l = vz::SecondsText(kSpanSeconds);
    if (seek_before_input) {
        argv.insert(argv.end(), {"-ss", s, "-i", clip.string()});
    } else {
        argv.insert(argv.end(), {"-i", clip.string(), "-ss", s});
    }
    argv.insert(argv.end(), {"-t", l, "-c", "copy", out.string()});
    std::filesystem::remove(out);
    const auto t0 = Clock::now();
    const vz::ProcessResult r = vz::RunProcess({argv, {}, {}});
    const auto t1 = Clock::now();
    if (r.exit_status != 0) {
        std::fprintf(stderr, "ffmpeg failed:\n%s\n", r.output.c_str());
        std::exit(1);
    }
    std::filesystem::remove(out);
    return Millis(t0, t1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <clip> <work folder> <rounds> <start seconds>...\n",
                     argv[0]);
        return 2;
    }
    const std::filesystem::path clip = argv[1];
    const std::filesystem::path work = argv[2];
    const int rounds = std::max(1, std::atoi(argv[3]));
    const std::filesystem::path hand_out = work / "hand.mp4";
    std::printf("%-10s %10s %10s %10s %14s\n", "start", "ours ms", "hand ms", "after ms",
                "ours-hand ms");
    bool met = true;
    for (int i = 4; i < argc; ++i) {
        const double start = std::atof(argv[i]);
        // One of each first, so the clip is in the page cache for all.
        Ours(clip, work, start);
        Ffmpeg(clip, hand_out, start, true);
        Ffmpeg(clip, hand_out, start, false);
        std::vector<double> ours, hand, after;
        // The order turns each round, so no form always follows the heavy read of the seek
        // after the input.
        for (int r = 0; r < rounds; ++r) {
            for (int k = 0; k < 3; ++k) {
                switch ((r + k) % 3) {
                    case 0:
                        ours.push_back(Ours(clip, work, start));
                        break;
                    case 1:
                        hand.push_back(Ffmpeg(clip, hand_out, start, true));
                        break;
                    default:
                        after.push_back(Ffmpeg(clip, hand_out, start, false));
                }
            }
        }
        const double diff = Median(ours) - Median(hand);
        met = met && diff <= 50.0;
        std::printf("%-10.1f %10.1f %10.1f %10.1f %14.1f\n", start, Median(ours), Median(hand),
                    Median(after), diff);
    }
    std::printf("\nmark: ours within 50 ms of ffmpeg by hand at every span: %s\n",
                met ? "met" : "NOT met");
    return met ? 0 : 1;
}
