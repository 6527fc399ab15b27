// Library benchmark: a Videos folder of N small clips made with lavfi, listed by the real media
// list under X.
//   cold: the first refresh, which probes every file and makes its pictures, against the same
//         ffprobe and ffmpeg commands run as a user would, from xargs: one file at a time and as
//         many files at a time as the refresh has workers. Both sides are pinned to the same
//         cores: the first eight the bench may use (the refresh then has eight workers), and one
//         core. The sides take turns in every round; every picture of every side must equal the
//         first refresh's byte for byte.
//   warm: a refresh of the same folder once every file has its pictures and description; it must
//         start no outside program (ffmpeg on PATH is replaced by a counter) and fill the list
//         in under 0.5 s.
// Usage: bench_library [N] [rounds] [work folder]   (run it under xvfb-run; see bench/library/run)
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/bench_rounds.h"
#include "common/globals.h"
#include "common/media_tools.h"
#include "library/library_files.h"
#include "library/library_refresh.h"
#include "library/ui/media_library_view.h"
#include "library/ui/scroller_movie.h"
#include "platform/main_thread.h"
#include "platform/process.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Pump() {
    wxTheApp->ProcessPendingEvents();
    wxYield();
}

// One refresh into a fresh list, as the main window does it; seconds until the refill is done.
double TimedRefresh(int expected_rows, int* wrong_rows) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(888, 738));
    auto* list = new wxListCtrl(frame, 1009, wxPoint(58, 15), wxSize(808, 277),
                                wxLC_REPORT | wxLC_SINGLE_SEL);
    for (int c = 0; c < 8; ++c) list->InsertColumn(c, "c");
    list->EnableCheckBoxes(true);
    auto* strip = new vz::ScrollerMovie(frame);
    strip->SetSize(-406, 298, vz::ScrollerMovie::kStageWidth, vz::ScrollerMovie::kStageHeight);
    frame->Show();
    for (int i = 0; i < 20; ++i) Pump();

    vz::MediaLibraryView* view = vz::MediaLibraryView::Attach(list);
    bool finished = false;
    vz::MediaLibraryView::Hooks hooks;
    hooks.start_top_row_timer = [&](int) { finished = true; };
    view->SetHooks(hooks);

    const auto start = Clock::now();
    vz::StartLibraryRefresh();
    while (!finished) {
        Pump();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const double elapsed = Seconds(Clock::now() - start);
    if (list->GetItemCount() != expected_rows) {
        ++*wrong_rows;
        std::fprintf(stderr, "listed %d rows, expected %d\n", list->GetItemCount(), expected_rows);
    }
    frame->Destroy();
    for (int i = 0; i < 20; ++i) Pump();
    return elapsed;
}

std::string Quote(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// One row of xargs -0 -n 6 per file: the media, the seek, the thumbnail, the square frame and the
// two icons. The names reach the commands as arguments ("$1".."$6"), never as shell text.
constexpr int kHandArgs = 6;
constexpr const char* kHandCommands =
    "ffprobe -v quiet -show_optional_fields always -show_format -show_streams -of json -i \"$1\""
    " >/dev/null 2>&1\n"
    "ffmpeg -nostdin -ss \"$2\" -i \"$1\" -an -r 1 -vframes 1 -s 160x90 -y \"$3\" >/dev/null 2>&1\n"
    "ffmpeg -nostdin -ss \"$2\" -i \"$1\" -an -r 1 -vframes 1 -vf crop=in_h -y \"$4\""
    " >/dev/null 2>&1 ||\n"
    "  ffmpeg -nostdin -ss \"$2\" -i \"$1\" -an -r 1 -vframes 1 -vf crop=in_w:in_w -y \"$4\""
    " >/dev/null 2>&1\n"
    "ffmpeg -nostdin -i \"$4\" -s 32x32 -y \"$5\" >/dev/null 2>&1\n"
    "ffmpeg -nostdin -i \"$4\" -s 16x16 -y \"$6\" >/dev/null 2>&1\n";

constexpr std::pair<const char*, const char*> kPictures[] = {
    {"160x90", ".jpg"}, {"Screens", ".bmp"}, {"32x32", ".bmp"}, {"16x16", ".bmp"}};

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void RemakeFolders(const fs::path& root) {
    for (const auto& [sub, ext] : kPictures) {
        fs::remove_all(root / sub);
        fs::create_directories(root / sub);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path work =
        argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "vz_bench_library";
    fs::remove_all(work);
    const fs::path program = work / "program";
    const fs::path videos = program / "Videos";
    fs::create_directories(videos);
    fs::create_directories(program / "FavIcons");
    const double load_at_start = vz::bench::LoadAverage();

    // A few distinct clips, copied to N library names (numbers, as the program names its files).
    std::printf("making %d clips...\n", n);
    std::vector<fs::path> sources;
    for (int k = 0; k < 4; ++k) {
        const fs::path clip = work / ("source" + std::to_string(k) + ".mp4");
        const std::string size = k % 2 ? "180x320" : "320x180";
        vz::RunMediaTool(
            vz::FfmpegCommand({"-f", "lavfi", "-i", "testsrc=size=" + size + ":rate=10", "-t",
                               std::to_string(2 + k), "-pix_fmt", "yuv420p", "-c:v", "libx264",
                               "-preset", "ultrafast", "-y", clip.string()}));
        sources.push_back(clip);
    }
    std::vector<fs::path> files;
    for (int i = 0; i < n; ++i) files.push_back(videos / (std::to_string(1400000000 + i) + ".mp4"));
    // A cold library: fresh copies without a stored description, no pictures, an empty playlist.
    auto make_cold = [&] {
        RemakeFolders(program);
        std::ofstream(program / "videos.xml") << "<slideshow />";
        for (std::size_t i = 0; i < files.size(); ++i) {
            fs::remove(files[i]);
            fs::copy_file(sources[i % sources.size()], files[i]);
        }
    };

    // The commands by hand, one xargs row per file.
    const fs::path hand = work / "hand";
    const fs::path hand_args = work / "hand.args";
    {
        std::ofstream out(hand_args, std::ios::binary);
        for (std::size_t i = 0; i < files.size(); ++i) {
            const fs::path& file = files[i];
            const std::string base = vz::BaseNameOf(file);
            // The frame the program takes: a quarter of the clip's length (2 to 5 s).
            const std::string duration = "00:00:0" + std::to_string(2 + i % sources.size()) + ".00";
            const std::string seek =
                std::to_string(vz::FrameSeekSeconds(base, duration).value_or(0));
            for (const std::string& arg :
                 {file.string(), seek, (hand / "160x90" / (base + ".jpg")).string(),
                  (hand / "Screens" / (base + ".bmp")).string(),
                  (hand / "32x32" / (base + ".bmp")).string(),
                  (hand / "16x16" / (base + ".bmp")).string()})
                out << arg << '\0';
        }
    }
    int hand_failures = 0;
    auto by_hand = [&](const std::vector<int>& cores, int at_a_time) {
        RemakeFolders(hand);
        const auto start = Clock::now();
        const vz::ProcessResult result = vz::RunProcess(
            vz::ProcessSpec{{"taskset", "-c", vz::bench::CoreList(cores), "xargs", "-0", "-a",
                             hand_args.string(), "-n", std::to_string(kHandArgs), "-P",
                             std::to_string(at_a_time), "sh", "-c", kHandCommands, "sh"}});
        const double elapsed = Seconds(Clock::now() - start);
        if (result.exit_status != 0) {
            ++hand_failures;
            std::fprintf(stderr, "the commands by hand ended with %d: %s\n", result.exit_status,
                         result.output.c_str());
        }
        return elapsed;
    };

    // Every picture of a side against the first refresh's, byte for byte.
    const fs::path reference = work / "reference";
    int differing = 0;
    auto compare = [&](const fs::path& root, const std::string& side) {
        for (const fs::path& file : files) {
            const std::string base = vz::BaseNameOf(file);
            for (const auto& [sub, ext] : kPictures) {
                const fs::path ours = reference / sub / (base + ext);
                const fs::path theirs = root / sub / (base + ext);
                if (!fs::exists(ours) || !fs::exists(theirs) || ReadAll(ours) != ReadAll(theirs)) {
                    if (differing++ < 5)
                        std::fprintf(stderr, "%s: pictures differ: %s\n", side.c_str(),
                                     theirs.string().c_str());
                }
            }
        }
    };

    setenv("GDK_BACKEND", "x11", 1);
    int wx_argc = 1;
    char name[] = "bench_library";
    char* wx_argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(wx_argc, wx_argv)) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 2;
    }
    wxTheApp->CallOnInit();
    vz::SetMainThreadPoster(
        [](std::function<void()> task) { wxTheApp->CallAfter(std::move(task)); });
    vz::SetFolderGlobals(program.string());

    // The refresh takes as many workers as its thread may use cores, so pinning the main thread
    // (which starts it) pins the refresh, its workers and the programs they start.
    const std::vector<int> allowed = vz::bench::AllowedCores();
    const std::vector<int> many(allowed.begin(),
                                allowed.begin() + std::min<std::size_t>(8, allowed.size()));
    const std::vector<int> one{many.back()};
    int wrong_rows = 0;
    auto refresh = [&](const std::vector<int>& cores) {
        vz::bench::PinTo(cores);
        const double elapsed = TimedRefresh(n, &wrong_rows);
        vz::bench::PinTo(allowed);
        return elapsed;
    };

    const int workers = int(many.size());
    const std::string many_list = vz::bench::CoreList(many);
    const std::string one_list = vz::bench::CoreList(one);
    using vz::bench::Side;
    Side ours_many{"refresh, cores " + many_list};
    Side hand_parallel{"by hand, " + std::to_string(workers) + " at a time (xargs -P " +
                       std::to_string(workers) + "), cores " + many_list};
    Side hand_serial{"by hand, one at a time (xargs -P 1), cores " + many_list};
    Side ours_one{"refresh, core " + one_list};
    Side hand_one{"by hand, one at a time (xargs -P 1), core " + one_list};
    std::vector<double> ratio_serial, ratio_parallel, ratio_one;
    for (int r = 1; r <= rounds; ++r) {
        std::printf("round %d of %d...\n", r, rounds);
        std::fflush(stdout);
        make_cold();
        const double a = ours_many.Time([&] { return refresh(many); });
        if (r == 1) {
            fs::create_directories(reference);
            for (const auto& [sub, ext] : kPictures)
                fs::copy(program / sub, reference / sub, fs::copy_options::recursive);
        } else {
            compare(program, ours_many.name);
        }
        const double b = hand_parallel.Time([&] { return by_hand(many, workers); });
        compare(hand, hand_parallel.name);
        const double c = hand_serial.Time([&] { return by_hand(many, 1); });
        compare(hand, hand_serial.name);
        make_cold();
        const double d = ours_one.Time([&] { return refresh(one); });
        compare(program, ours_one.name);
        const double e = hand_one.Time([&] { return by_hand(one, 1); });
        compare(hand, hand_one.name);
        ratio_serial.push_back(a / c);
        ratio_parallel.push_back(a / b);
        ratio_one.push_back(d / e);
    }

    // Warm refresh with ffmpeg replaced by a counter.
    const fs::path bin = work / "bin";
    const fs::path log = work / "outside-programs.log";
    fs::create_directories(bin);
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
        std::ofstream(bin / tool) << "#!/bin/sh\necho \"$0 $*\" >> " << Quote(log) << "\nexit 1\n";
        fs::permissions(bin / tool, fs::perms::owner_all);
    }
    const std::string path = bin.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    std::printf("warm refresh...\n");
    const double warm = TimedRefresh(n, &wrong_rows);
    int started = 0;
    {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) ++started;
    }
    const double load_at_end = vz::bench::LoadAverage();

    std::vector<double> loads{load_at_start, load_at_end};
    std::vector<double> others;
    for (const Side* side : {&ours_many, &hand_parallel, &hand_serial, &ours_one, &hand_one}) {
        loads.insert(loads.end(), side->load.begin(), side->load.end());
        others.insert(others.end(), side->others.begin(), side->others.end());
    }
    const auto [load_min, load_max] = std::minmax_element(loads.begin(), loads.end());
    std::printf("\nlibrary of %d clips, %d rounds, the sides taking turns in each\n", n, rounds);
    std::printf("load (1-minute average) %.1f-%.1f; other programs kept %s cores busy\n", *load_min,
                *load_max, vz::bench::Text(vz::bench::SpreadOf(others), "%.1f").c_str());
    std::printf("parity: %d of %d pictures differ from the first refresh's\n", differing,
                (5 * rounds - 1) * n * 4);
    std::printf("\n%-52s %-24s %s\n", "side", "seconds", "others' cores");
    for (const Side* side : {&ours_many, &hand_parallel, &hand_serial, &ours_one, &hand_one})
        std::printf("%-52s %-24s %s\n", side->name.c_str(),
                    vz::bench::Text(vz::bench::SpreadOf(side->times)).c_str(),
                    vz::bench::Text(vz::bench::SpreadOf(side->others), "%.1f").c_str());

    // Each round's ratio (its sides ran back to back, at much the same load): their median and
    // spread.
    struct Mark {
        std::string what;
        std::vector<double> rounds;
        double at_most;
    };
    const Mark marks[] = {
        {"refresh / by hand one at a time, " + std::to_string(workers) + " cores", ratio_serial,
         0.15},
        {"refresh / by hand " + std::to_string(workers) + " at a time, " + std::to_string(workers) +
             " cores",
         ratio_parallel, 1.0},
        {"refresh / by hand one at a time, one core", ratio_one, 0.5},
    };
    bool ok = warm < 0.5 && started == 0 && differing == 0 && wrong_rows == 0 && hand_failures == 0;
    std::printf("\n");
    for (const Mark& m : marks) {
        const vz::bench::Spread s = vz::bench::SpreadOf(m.rounds);
        std::printf("%-44s %s   mark: at most %.2f%s\n", m.what.c_str(),
                    vz::bench::Text(s, "%.3f").c_str(), m.at_most,
                    s.median <= m.at_most ? "" : "   MISSED");
        ok = ok && s.median <= m.at_most;
    }
    std::printf("warm refresh: %.3f s, outside programs started: %d (mark: under 0.5 s, none)\n",
                warm, started);
    std::printf("%s\n", ok ? "every mark met" : "a mark was missed");
    vz::StopMainThreadPosts();
    wxEntryCleanup();
    return ok ? 0 : 1;
}
