// Library benchmark: a Videos folder of N small clips made with lavfi, listed by the real media
// list under X.
//   cold: the first refresh, which probes every file and makes its pictures, against the same
//         ffmpeg commands run one after the other from a shell script, as a user would;
//   warm: a refresh of the same folder once every file has its pictures and description; it must
//         start no outside program (ffmpeg on PATH is replaced by a counter) and fill the list
//         in under 0.5 s.
// Usage: bench_library [N] [work folder]   (run it under xvfb-run; see bench/library/run)
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/globals.h"
#include "common/media_tools.h"
#include "library/library_files.h"
#include "library/library_refresh.h"
#include "library/ui/media_library_view.h"
#include "library/ui/scroller_movie.h"
#include "platform/main_thread.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void Pump() {
    wxTheApp->ProcessPendingEvents();
    wxYield();
}

// One refresh into a fresh list, as the main window does it; seconds until the refill is done.
double TimedRefresh(int expected_rows) {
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
    if (list->GetItemCount() != expected_rows)
        std::fprintf(stderr, "listed %d rows, expected %d\n", list->GetItemCount(), expected_rows);
    frame->Destroy();
    for (int i = 0; i < 20; ++i) Pump();
    return elapsed;
}

std::string Quote(const fs::path& p) {
    std::string out = "'";
    for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000;
    const fs::path work =
        argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "vz_bench_library";
    fs::remove_all(work);
    const fs::path program = work / "program";
    const fs::path videos = program / "Videos";
    fs::create_directories(videos);
    fs::create_directories(program / "FavIcons");
    std::ofstream(program / "videos.xml") << "<slideshow />";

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
    for (int i = 0; i < n; ++i) {
        const fs::path file = videos / (std::to_string(1400000000 + i) + ".mp4");
        fs::copy_file(sources[i % sources.size()], file);
        files.push_back(file);
    }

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

    // Cold refresh.
    std::printf("cold refresh...\n");
    const double cold = TimedRefresh(n);

    // The same commands by hand: one shell script, one command after the other.
    const fs::path hand = work / "hand";
    for (const char* sub : {"160x90", "Screens", "32x32", "16x16"})
        fs::create_directories(hand / sub);
    const fs::path script = work / "hand.sh";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\n";
        for (size_t i = 0; i < files.size(); ++i) {
            const fs::path& file = files[i];
            const std::string base = vz::BaseNameOf(file);
            // The frame the program takes: a quarter of the clip's length (2 to 5 s).
            const std::string duration = "00:00:0" + std::to_string(2 + i % sources.size()) + ".00";
            const std::string seek =
                std::to_string(vz::FrameSeekSeconds(base, duration).value_or(0));
            const std::string q = Quote(file);
            const std::string thumb = Quote(hand / "160x90" / (base + ".jpg"));
            const std::string screen = Quote(hand / "Screens" / (base + ".bmp"));
            out << "ffmpeg -nostdin -i " << q << " >/dev/null 2>&1\n"
                << "ffmpeg -nostdin -ss " << seek << " -i " << q
                << " -an -r 1 -vframes 1 -s 160x90 -y " << thumb << " >/dev/null 2>&1\n"
                << "ffmpeg -nostdin -ss " << seek << " -i " << q
                << " -an -r 1 -vframes 1 -vf crop=in_h -y " << screen
                << " >/dev/null 2>&1 || ffmpeg -nostdin -ss " << seek << " -i " << q
                << " -an -r 1 -vframes 1 -vf crop=in_w:in_w -y " << screen << " >/dev/null 2>&1\n"
                << "ffmpeg -nostdin -i " << screen << " -s 32x32 -y "
                << Quote(hand / "32x32" / (base + ".bmp")) << " >/dev/null 2>&1\n"
                << "ffmpeg -nostdin -i " << screen << " -s 16x16 -y "
                << Quote(hand / "16x16" / (base + ".bmp")) << " >/dev/null 2>&1\n";
        }
    }
    std::printf("same commands by hand...\n");
    const auto hand_start = Clock::now();
    const int hand_status = std::system(("sh " + Quote(script)).c_str());
    const double by_hand = Seconds(Clock::now() - hand_start);
    if (hand_status != 0) std::fprintf(stderr, "the hand script ended with %d\n", hand_status);

    // Parity: the refresh made the same pictures, byte for byte, as the commands by hand.
    int differing = 0;
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    for (const fs::path& file : files) {
        const std::string base = vz::BaseNameOf(file);
        for (const auto& [sub, ext] : {std::pair{"160x90", ".jpg"}, std::pair{"Screens", ".bmp"},
                                       std::pair{"32x32", ".bmp"}, std::pair{"16x16", ".bmp"}}) {
            const fs::path ours = program / sub / (base + ext);
            const fs::path theirs = hand / sub / (base + ext);
            if (!fs::exists(ours) || !fs::exists(theirs) || read(ours) != read(theirs)) {
                if (differing++ < 5)
                    std::fprintf(stderr, "pictures differ: %s\n", ours.string().c_str());
            }
        }
    }
    std::printf("parity: %d of %zu pictures differ from the commands by hand\n", differing,
                files.size() * 4);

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
    const double warm = TimedRefresh(n);
    int started = 0;
    {
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);) ++started;
    }

    const double ratio = cold / by_hand;
    std::printf("\nlibrary of %d clips\n", n);
    std::printf("warm refresh: %.3f s, outside programs started: %d (mark: under 0.5 s, none)\n",
                warm, started);
    std::printf(
        "cold refresh: %.1f s, same ffmpeg commands by hand: %.1f s, ratio %.3f (mark: at most "
        "1.2)\n",
        cold, by_hand, ratio);
    const bool ok = warm < 0.5 && started == 0 && ratio <= 1.2 && differing == 0;
    std::printf("%s\n", ok ? "both marks met" : "a mark was missed");
    vz::StopMainThreadPosts();
    wxEntryCleanup();
    return ok ? 0 : 1;
}
