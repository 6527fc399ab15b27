// Times cuts of spans of one clip, the sides taking turns in rounds:
//   ours   the cutter's cut without its window: output name, free path, argument vector, and the
//          run on a worker thread with progress and exit status, as the dialog starts it;
//   hand   ffmpeg -ss S -i src -t L -c copy out, started directly;
//   after  ffmpeg -i src -ss S -t L -c copy out (the seek after the input), for comparison.
// All three are timed here around the same span: from the start until the file is finished.
// After each round our cut and the hand cut must hold the same streams, or the bench fails.
// Prints each side's median per span with its spread (min-max), the median and spread of the
// rounds' ours minus hand, which the mark takes (at most 50 ms), and the load.
// Usage: cut_bench <clip> <work folder> <rounds> <start seconds>...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_rounds.h"
#include "bench/same_streams.h"
#include "convert/cut_rules.h"
#include "convert/cut_run.h"
#include "platform/process.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kSpanSeconds = 30.0;

double Millis(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The cut as the dialog runs it, from the click to the result on the calling thread; *out is the
// file it made.
double Ours(const std::filesystem::path& clip, const std::filesystem::path& docs, double start,
            std::filesystem::path* out) {
    const auto t0 = Clock::now();
    const vz::CutSpan span{vz::SecondsText(start), vz::SecondsText(start + kSpanSeconds),
                           vz::SecondsText(kSpanSeconds)};
    const std::filesystem::path folder = vz::CutOutputFolder(docs);
    std::filesystem::create_directories(folder);
    *out = vz::FreeOutputPath(folder, vz::CutOutputName("bench clip", "MP4"));
    vz::CutRun run;
    vz::CutResult result;
    std::thread worker([&] {
        result = run.RunCutterCommand(vz::CutCommand(clip, span, {}), *out,
                                      vz::SpanWholeSeconds(span.length));
    });
    worker.join();
    const auto t1 = Clock::now();
    if (!result.ok) {
        std::fprintf(stderr, "our cut failed:\n%s\n", result.output.c_str());
        std::exit(1);
    }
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
    return Millis(t0, t1);
}

// Fails the bench when our cut and the hand cut differ; removes both.
void CheckAndRemove(double start, const std::filesystem::path& ours,
                    const std::filesystem::path& hand) {
    const std::string diff = vz::bench::StreamDifference(ours, hand);
    if (!diff.empty()) {
        std::fprintf(stderr, "cut at %.1f s: our cut and the hand cut differ:\n%s", start,
                     diff.c_str());
        std::exit(1);
    }
    std::filesystem::remove(ours);
    std::filesystem::remove(hand);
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
    const std::filesystem::path after_out = work / "after.mp4";
    std::printf("%d rounds, the order turning each round; milliseconds, median (min-max)\n",
                rounds);
    std::printf("%-8s %-22s %-22s %-22s %s\n", "start", "ours", "hand", "after",
                "ours-hand, rounds");
    std::vector<vz::bench::Side> sides;
    sides.reserve(3 * (argc - 4));
    bool met = true;
    for (int i = 4; i < argc; ++i) {
        const double start = std::atof(argv[i]);
        std::filesystem::path ours_out;
        // One of each first, so the clip is in the page cache for all.
        Ours(clip, work, start, &ours_out);
        Ffmpeg(clip, hand_out, start, true);
        CheckAndRemove(start, ours_out, hand_out);
        Ffmpeg(clip, after_out, start, false);
        vz::bench::Side& ours = sides.emplace_back(vz::bench::Side{"ours"});
        vz::bench::Side& hand = sides.emplace_back(vz::bench::Side{"hand"});
        vz::bench::Side& after = sides.emplace_back(vz::bench::Side{"after"});
        // The order turns each round, so no form always follows the heavy read of the seek
        // after the input.
        for (int r = 0; r < rounds; ++r) {
            for (int k = 0; k < 3; ++k) {
                switch ((r + k) % 3) {
                    case 0:
                        ours.Time([&] { return Ours(clip, work, start, &ours_out); });
                        break;
                    case 1:
                        hand.Time([&] { return Ffmpeg(clip, hand_out, start, true); });
                        break;
                    default:
                        after.Time([&] { return Ffmpeg(clip, after_out, start, false); });
                }
            }
            CheckAndRemove(start, ours_out, hand_out);
        }
        std::filesystem::remove(after_out);
        const vz::bench::Spread o = vz::bench::SpreadOf(ours.times);
        const vz::bench::Spread h = vz::bench::SpreadOf(hand.times);
        // Each round's runs went back to back, at much the same load.
        std::vector<double> diffs;
        for (int r = 0; r < rounds; ++r) diffs.push_back(ours.times[r] - hand.times[r]);
        const vz::bench::Spread d = vz::bench::SpreadOf(diffs);
        met = met && d.median <= 50.0;
        std::printf("%-8.1f %-22s %-22s %-22s %s\n", start, vz::bench::Text(o, "%.1f").c_str(),
                    vz::bench::Text(h, "%.1f").c_str(),
                    vz::bench::Text(vz::bench::SpreadOf(after.times), "%.1f").c_str(),
                    vz::bench::Text(d, "%+.1f").c_str());
        std::fflush(stdout);
    }
    std::vector<const vz::bench::Side*> all;
    for (const vz::bench::Side& side : sides) all.push_back(&side);
    std::printf("\nevery round's two cuts held the same streams; %s\n",
                vz::bench::LoadText(all).c_str());
    std::printf("mark: ours within 50 ms of ffmpeg by hand at every span: %s\n",
                met ? "met" : "NOT met");
    return met ? 0 : 1;
}
