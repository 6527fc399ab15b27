// One converter row through ConvertRun, as the window would start it, with the window's reports
// stubbed. Usage:
//   convert_bench <reencode|turbo|range|effect> <input> <output>          runs the row and prints
//       "ms <elapsed of the run>" and "rss_kb <own peak> <children's peak>"
//   convert_bench --argv <mode> <input> <output>                          prints the ffmpeg
//       arguments the row uses, one per line, for the same run by hand
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>

#include "convert/convert_run.h"

using namespace vz;

namespace {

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

ConvertSnapshot Snapshot(const std::string& mode, const std::string& input,
                         const std::string& output) {
    ConvertSnapshot s;
    s.rows = {{output, input, "00:01:00", ProbeSourceParams(input)}};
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

}  // namespace

int main(int argc, char** argv) {
    const bool print_argv = argc == 5 && std::strcmp(argv[1], "--argv") == 0;
    if (argc != 4 && !print_argv) {
        std::cerr
            << "usage: convert_bench [--argv] <reencode|turbo|range|effect> <input> <output>\n";
        return 2;
    }
    const int a = print_argv ? 2 : 1;
    ConvertSnapshot s = Snapshot(argv[a], argv[a + 1], argv[a + 2]);
    if (print_argv) {
        const MatchResult m =
            MatchSourceParameters(s.params, s.selection, &s.rows[0].source, s.auto_params,
                                  s.effect.has_value(), s.range.has_value());
        ConvertSettings settings;
        for (int p = 0; p < kParamCount; ++p)
            settings.texts[p] = s.params[p].entries[m.selection[p]];
        settings.video_turbo = m.video_turbo;
        settings.audio_turbo = m.audio_turbo;
        settings.effect = s.effect;
        settings.range = s.range;
        for (const std::string& arg : ConvertCommand(settings, argv[a + 1], argv[a + 2]))
            std::cout << arg << "\n";
        return 0;
    }
    auto stub = std::make_shared<Stub>();
    const auto start = std::chrono::steady_clock::now();
    if (!ConvertRun::Start(s, stub)) return 1;
    std::string error;
    const bool ok = stub->Wait(error);
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    if (!ok) {
        std::cerr << "failed: " << error << "\n";
        return 1;
    }
    rusage self{}, children{};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &children);
    std::cout << "ms " << ms.count() << "\nrss_kb " << self.ru_maxrss << " " << children.ru_maxrss
              << "\n";
    return 0;
}
