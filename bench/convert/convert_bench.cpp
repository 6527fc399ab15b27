// Converts one clip through the converter's run loop, as the window starts a row (its reports
// stubbed), beside the same ffmpeg argument vector started by hand, for bench/convert/run. Both
// sides are timed here around the same span: from the start (the click on Convert; ffmpeg's
// start) until the output is finished. The row's probe belongs to adding the file to the list
// and is done once beforehand. The sides take turns in rounds, the order turning each round;
// after each round both outputs must hold the same streams, or the bench fails. Prints each
// side's median with its spread (min-max); the median and spread of the rounds' differences
// (ours less the hand run beside it), which the marks take (a re-encode at most 2 % slower than
// the hand run, a stream copy at most 50 ms); the CPU seconds ffmpeg took on each side, which a
// busy machine changes less than the wall time; the load and the cores it ran on.
//
// Usage: convert_bench <clip> <work folder> <rounds> <reencode|turbo|range|effect>...
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_rounds.h"
#include "bench/same_streams.h"
#include "convert/convert_run.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using namespace vz;

namespace {

using Clock = std::chrono::steady_clock;

class Stub : public ConvertEvents {
  public:
    void RowFinished(size_t, RowOutcome outcome, const std::string& error) override {
        std::lock_guard<std::mutex> lock(m_);
        ok_ = outcome == RowOutcome::Converted;
        error_ = error;
    }
    bool AskOverwrite(const std::string&) override { return true; }
    void RunFinished() override {
        std::lock_guard<std::mutex> lock(m_);
        done_ = true;
        cv_.notify_all();
    }
    bool Wait(std::string& error) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return done_; });
        error = error_;
        return ok_;
    }

  private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false, ok_ = false;
    std::string error_;
};

ConvertSnapshot Snapshot(const std::string& mode, const SourceParams& source,
                         const std::string& input, const std::string& output) {
    ConvertSnapshot s;
    s.rows = {{output, input, "00:01:00", source}};
    s.params[kVideoCodec] = {{"x264"}, 0};
    s.params[kFrameSize] = {{"640x360", "1280x720"}, 0};
    s.params[kVideoBitrate] = {{"Auto", "100000"}, 0};
    s.params[kFrameRate] = {{"Auto", "25"}, 0};
    s.params[kAudioCodec] = {{"aac"}, 0};
    s.params[kAudioBitrate] = {{"Auto", "100000"}, 0};
    s.params[kSampleRate] = {{"Auto", "44100", "48000"}, 0};
    s.params[kChannels] = {{"Auto", "1", "2"}, 0};
    if (mode == "turbo") s.auto_params = true;
    if (mode == "range") s.range = TimeRange{10, 40};
    if (mode == "effect") s.effect = 9;  // invert0r
    return s;
}

// The argument vector the row runs, with the hand run's output at its end.
ToolArgs HandCommand(const ConvertSnapshot& s, const std::string& input,
                     const std::string& output) {
    const MatchResult m =
        MatchSourceParameters(s.params, s.selection, &s.rows[0].source, s.auto_params,
                              s.effect.has_value(), s.range.has_value());
    ConvertSettings settings;
    for (int p = 0; p < kParamCount; ++p) settings.texts[p] = s.params[p].entries[m.selection[p]];
    settings.video_turbo = m.video_turbo;
    settings.audio_turbo = m.audio_turbo;
    settings.effect = s.effect;
    settings.range = s.range;
    return ConvertCommand(settings, input, output);
}

// User and system CPU seconds of the children this process has waited for.
double ChildrenCpu() {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double Millis(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double Ours(const ConvertSnapshot& s) {
    fs::remove(s.rows[0].output);
    // The previous run's thread ends just after its last report; a run starts only after it.
    while (ConvertRun::Active()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto stub = std::make_shared<Stub>();
    const auto t0 = Clock::now();
    if (!ConvertRun::Start(s, stub)) {
        std::fprintf(stderr, "the run did not start\n");
        std::exit(1);
    }
    std::string error;
    const bool ok = stub->Wait(error);
    const auto t1 = Clock::now();
    if (!ok) {
        std::fprintf(stderr, "our conversion failed: %s\n", error.c_str());
        std::exit(1);
    }
    return Millis(t0, t1);
}

double Hand(const ToolArgs& argv, const fs::path& output) {
    fs::remove(output);
    const auto t0 = Clock::now();
    const ProcessResult r = RunProcess({argv, {}, {}});
    const auto t1 = Clock::now();
    if (r.exit_status != 0) {
        std::fprintf(stderr, "ffmpeg by hand failed:\n%s\n", r.output.c_str());
        std::exit(1);
    }
    return Millis(t0, t1);
}

void CheckSameStreams(const std::string& mode, const fs::path& ours, const fs::path& hand) {
    const std::string diff = bench::StreamDifference(ours, hand);
    if (diff.empty()) return;
    std::fprintf(stderr, "%s: our output and the hand command's differ:\n%s", mode.c_str(),
                 diff.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: %s <clip> <work folder> <rounds> <reencode|turbo|range|effect>...\n",
                     argv[0]);
        return 2;
    }
    const std::string clip = fs::absolute(argv[1]).string();
    const fs::path work = fs::absolute(argv[2]);
    const int rounds = std::max(1, std::atoi(argv[3]));
    const SourceParams source = ProbeSourceParams(clip);

    std::printf("cores %s; %d rounds, the sides taking turns (the order turns each round)\n",
                bench::CoreList(bench::AllowedCores()).c_str(), rounds);
    std::printf("%-9s %-22s %-22s %-30s %-16s %s\n", "row", "ours ms", "by hand ms",
                "ours-hand, rounds", "CPU s ours/hand", "mark");
    std::vector<const bench::Side*> all;
    std::vector<std::unique_ptr<bench::Side>> kept;
    std::vector<std::pair<std::string, double>> ours_medians;
    bool met = true;
    for (int i = 4; i < argc; ++i) {
        const std::string mode = argv[i];
        if (mode != "reencode" && mode != "turbo" && mode != "range" && mode != "effect") {
            std::fprintf(stderr, "unknown row %s\n", mode.c_str());
            return 2;
        }
        const fs::path out_ours = work / ("ours-" + mode + ".mp4");
        const fs::path out_hand = work / ("hand-" + mode + ".mp4");
        const ConvertSnapshot s = Snapshot(mode, source, clip, out_ours.string());
        const ToolArgs hand_argv = HandCommand(s, clip, out_hand.string());

        // One of each first, so that the clip is in the page cache for both.
        Ours(s);
        Hand(hand_argv, out_hand);
        CheckSameStreams(mode, out_ours, out_hand);
        auto& ours = *kept.emplace_back(std::make_unique<bench::Side>(bench::Side{"ours"}));
        auto& hand = *kept.emplace_back(std::make_unique<bench::Side>(bench::Side{"hand"}));
        std::vector<double> ours_cpu, hand_cpu;
        auto time_ours = [&] {
            const double before = ChildrenCpu();
            ours.Time([&] { return Ours(s); });
            ours_cpu.push_back(ChildrenCpu() - before);
        };
        auto time_hand = [&] {
            const double before = ChildrenCpu();
            hand.Time([&] { return Hand(hand_argv, out_hand); });
            hand_cpu.push_back(ChildrenCpu() - before);
        };
        for (int r = 0; r < rounds; ++r) {
            if (r % 2 == 0) {
                time_ours();
                time_hand();
            } else {
                time_hand();
                time_ours();
            }
            CheckSameStreams(mode, out_ours, out_hand);
        }
        fs::remove(out_ours);
        fs::remove(out_hand);
        all.push_back(&ours);
        all.push_back(&hand);

        const bench::Spread o = bench::SpreadOf(ours.times), h = bench::SpreadOf(hand.times);
        const bool copy = mode == "turbo";
        // Each round's two runs went back to back, at much the same load.
        std::vector<double> diffs;
        for (int r = 0; r < rounds; ++r)
            diffs.push_back(copy ? ours.times[r] - hand.times[r]
                                 : 100.0 * (ours.times[r] - hand.times[r]) / hand.times[r]);
        const bench::Spread d = bench::SpreadOf(diffs);
        const bool within = d.median <= (copy ? 50.0 : 2.0);
        met = met && within;
        const std::string diff_text =
            bench::Text(d, copy ? "%+.0f" : "%+.1f") + (copy ? " ms" : " %");
        char cpu_text[64];
        std::snprintf(cpu_text, sizeof cpu_text, "%.2f / %.2f", bench::SpreadOf(ours_cpu).median,
                      bench::SpreadOf(hand_cpu).median);
        std::printf("%-9s %-22s %-22s %-30s %-16s %s%s\n", mode.c_str(),
                    bench::Text(o, "%.0f").c_str(), bench::Text(h, "%.0f").c_str(),
                    diff_text.c_str(), cpu_text, copy ? "at most +50 ms" : "at most +2 %",
                    within ? "" : ": MISSED");
        ours_medians.emplace_back(mode, o.median);
        std::fflush(stdout);
    }
    double turbo = 0, reencode = 0;
    for (const auto& [mode, ms] : ours_medians) {
        if (mode == "turbo") turbo = ms;
        if (mode == "reencode") reencode = ms;
    }
    if (turbo > 0 && reencode > 0) std::printf("TURBO / re-encode: %.3f\n", turbo / reencode);
    std::printf("every round's outputs held the same streams; %s\n", bench::LoadText(all).c_str());
    std::printf("%s\n", met ? "every mark met" : "a mark was missed");
    return met ? 0 : 1;
}
