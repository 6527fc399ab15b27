// Library operations benchmark, each beside the tool a user would pick instead:
//   sort:   10,000 rows of the real media list sorted by size (descending) and by date, with the
//           repaint, against GNU sort on the same texts;
//   delete: the media list panel's delete of 1,000 checked rows of 10,000: files marked, their
//           pictures and playlist entries removed (a playlist of 100 entries), their rows deleted,
//           the list sorted again and repainted; against rm of 1,000 files;
//   export: one file (1 GiB by default) copied out by the export's copy, against cp + sync; both
//           copies must hold the same bytes.
// Each round runs every case on a fresh list, ours then the tool's; medians of the rounds with
// their spread, and the machine's load.
// Usage: bench_library_ops [MiB to export] [rounds] [work folder]   (under xvfb-run; see
// bench/library_ops/run)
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
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_rounds.h"
#include "common/globals.h"
#include "library/library_files.h"
#include "library/library_transfer.h"
#include "library/thumbnails.h"
#include "library/ui/media_library_view.h"
#include "library/ui/media_list_panel.h"
#include "platform/process.h"
#include "platform/settings_store.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Run(const std::vector<std::string>& argv) {
    const auto start = Clock::now();
    vz::RunProcess(vz::ProcessSpec{argv});
    return Seconds(Clock::now() - start);
}

void Pump() {
    wxTheApp->ProcessPendingEvents();
    wxYield();
}

std::vector<vz::LibraryRow> Rows(const fs::path& videos, int count) {
    std::vector<vz::LibraryRow> rows;
    for (int i = 0; i < count; ++i) {
        vz::LibraryRow row;
        row.path = videos / (std::to_string(1400000000 + i) + ".mp4");
        row.base = row.path.stem().string();
        row.title = "Clip " + std::to_string((i * 7919) % count);
        row.date = vz::FormatVideoDate(1400000000 + (i * 104729) % 100000000);
        char size[32];
        std::snprintf(size, sizeof size, "%.1f Mb", ((i * 31) % 5000) / 10.0);
        row.size = size;
        row.format = "MP4";
        row.duration = "00:00:04";
        rows.push_back(row);
    }
    return rows;
}

// A case's times on both sides, round by round.
struct Case {
    std::vector<double> ours, peer;
    vz::bench::Spread Ours() const { return vz::bench::SpreadOf(ours); }
    vz::bench::Spread Peer() const { return vz::bench::SpreadOf(peer); }
    // Each round's ratio (its sides ran back to back, at much the same load).
    vz::bench::Spread Ratios() const {
        std::vector<double> r;
        for (std::size_t i = 0; i < ours.size() && i < peer.size(); ++i)
            r.push_back(ours[i] / peer[i]);
        return vz::bench::SpreadOf(r);
    }
};

}  // namespace

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::atol(argv[1]) : 1024;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path work =
        argc > 3 ? fs::path(argv[3]) : fs::temp_directory_path() / "vz_library_ops";
    fs::remove_all(work);
    const fs::path videos = work / "Videos";
    for (const char* sub : {"Videos", "16x16", "32x32", "160x90", "out"})
        fs::create_directories(work / sub);
    vz::SetFolderGlobals(work.string() + "/");
    // The delete asks nothing: no dialogs.
    vz::SetSettingsFilePath(work / "settings");
    vz::WriteSetting("showdialogs", "false");
    std::vector<double> loads{vz::bench::LoadAverage()};

    int wx_argc = 1;
    char name[] = "bench_library_ops";
    char* wx_argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(wx_argc, wx_argv)) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    wxTheApp->CallOnInit();

    const int kRows = 10000;
    const std::vector<vz::LibraryRow> rows = Rows(videos, kRows);
    {
        std::ofstream sizes(work / "sizes.txt");
        for (const auto& row : rows) sizes << row.size << "\n";
    }
    const fs::path big = videos / "1500000000.mp4";
    Run({"dd", "if=/dev/urandom", "of=" + big.string(), "bs=1M", "count=" + std::to_string(mib),
         "status=none"});
    Run({"sync"});

    Case sort, del, exp;
    std::vector<double> others;
    int wrong_rows = 0, failed_exports = 0, differing_copies = 0;
    for (int round = 1; round <= rounds; ++round) {
        std::printf("round %d of %d...\n", round, rounds);
        std::fflush(stdout);
        loads.push_back(vz::bench::LoadAverage());
        const vz::bench::OthersMeter meter;
        // The main window's media list panel, placed where the main window puts its list.
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(888, 738));
        auto panel = std::make_unique<vz::MediaListPanel>(frame, vz::MediaListPanel::Hooks{});
        wxListCtrl* list = panel->List();
        list->SetSize(58, 15, 808, 277);
        vz::MediaLibraryView* view = panel->View();
        frame->Show();
        Pump();

        // Sort.
        view->AddRefillRows(rows);
        Pump();
        double sort_worst = 0;
        for (const auto& [column, parameter] : {std::pair{2, -4}, {1, 3}, {0, 2}, {2, 4}}) {
            const auto start = Clock::now();
            view->SortRows(column, parameter);
            list->Update();
            Pump();
            sort_worst = std::max(sort_worst, Seconds(Clock::now() - start));
        }
        sort.ours.push_back(sort_worst);
        sort.peer.push_back(Run({"sort", "-g", "-r", "-o", (work / "sorted.txt").string(),
                                 (work / "sizes.txt").string()}));

        // Delete 1,000 checked rows of 10,000: files with their pictures and playlist entries.
        // The playlist holds the newest 100 files, every tenth of them among the deleted.
        {
            std::ofstream xml(work / "videos.xml");
            xml << "<slideshow>\n";
            for (int i = kRows - 1; i >= kRows - 100; --i) {
                const std::string base = std::to_string(1400000000 + i);
                xml << "    <photo image=\"160x90/" << base << ".jpg\" video=\"" << base
                    << ".mp4\">00:00:04</photo>\n";
            }
            xml << "</slideshow>\n";
        }
        for (int i = 0; i < kRows; i += 10) {
            const fs::path file = videos / (std::to_string(1400000000 + i) + ".mp4");
            fs::remove(file);  // a fresh file, without the last round's mark
            std::ofstream(file) << "x";
            const std::string base = file.stem().string();
            std::ofstream(work / "160x90" / (base + ".jpg")) << "x";
            std::ofstream(work / "16x16" / (base + ".bmp")) << "x";
            std::ofstream(work / "32x32" / (base + ".bmp")) << "x";
        }
        for (long r = 0; r < list->GetItemCount(); ++r) {
            const std::string base = fs::path(view->Cell(r, 7)).stem().string();
            if ((std::stol(base) - 1400000000) % 10 == 0) view->SetRowChecked(r, true);
        }
        panel->SelectAndFocus(0);
        Pump();
        auto start = Clock::now();
        panel->DeleteItems();
        list->Update();
        Pump();
        del.ours.push_back(Seconds(Clock::now() - start));
        if (list->GetItemCount() != kRows - 1000) {
            ++wrong_rows;
            std::fprintf(stderr, "%d rows left, expected %d\n", list->GetItemCount(), kRows - 1000);
        }
        std::vector<std::string> rm = {"rm", "-f"};
        for (int i = 0; i < 1000; ++i) {
            const fs::path file = work / "out" / ("rm" + std::to_string(i));
            std::ofstream(file) << "x";
            rm.push_back(file.string());
        }
        del.peer.push_back(Run(rm));

        // Export, each side starting with nothing left to write back.
        const fs::path exported = work / "out" / "Exported.mp4";
        const fs::path cp_target = work / "out" / "by-cp.mp4";
        fs::remove(exported);
        fs::remove(cp_target);
        Run({"sync"});
        start = Clock::now();
        const auto made = vz::ExportFiles({{big, "Exported"}}, work / "out", {});
        exp.ours.push_back(Seconds(Clock::now() - start));
        if (made.size() != 1) ++failed_exports;
        Run({"sync"});
        start = Clock::now();
        vz::RunProcess(vz::ProcessSpec{{"cp", big.string(), cp_target.string()}});
        vz::RunProcess(vz::ProcessSpec{{"sync", cp_target.string()}});
        exp.peer.push_back(Seconds(Clock::now() - start));
        if (made.size() == 1 &&
            vz::RunProcess(vz::ProcessSpec{{"cmp", "-s", made[0].string(), cp_target.string()}})
                    .exit_status != 0)
            ++differing_copies;

        others.push_back(meter.Cores());
        frame->Destroy();
        Pump();
        panel.reset();
    }
    loads.push_back(vz::bench::LoadAverage());

    const auto [load_min, load_max] = std::minmax_element(loads.begin(), loads.end());
    std::printf("\n%d rounds, each case ours then the tool's; medians (min-max)\n", rounds);
    std::printf("load (1-minute average) %.1f-%.1f; other programs kept %s cores busy\n", *load_min,
                *load_max, vz::bench::Text(vz::bench::SpreadOf(others), "%.1f").c_str());
    auto line = [](const char* what, const Case& c, const char* peer, const char* format) {
        std::printf("%s: %s s   %s: %s s   ratio %s", what,
                    vz::bench::Text(c.Ours(), format).c_str(), peer,
                    vz::bench::Text(c.Peer(), format).c_str(), vz::bench::Text(c.Ratios()).c_str());
    };
    line("sort 10,000 rows with repaint (worst of 4 columns)", sort, "GNU sort", "%.3f");
    const bool sort_ok = sort.Ours().median <= 0.1;
    std::printf("   mark: <= 0.100 s%s\n", sort_ok ? "" : "   MISSED");
    line("delete 1,000 checked of 10,000", del, "rm of 1,000 files", "%.3f");
    const bool delete_ok = del.Ours().median <= 0.5;
    std::printf("   mark: <= 0.5 s%s\n", delete_ok ? "" : "   MISSED");
    const std::string export_what = "export " + std::to_string(mib) + " MiB";
    line(export_what.c_str(), exp, "cp + sync", "%.3f");
    const bool export_ok = exp.Ratios().median <= 1.3;
    std::printf("   mark: ratio <= 1.3%s\n", export_ok ? "" : "   MISSED");
    std::printf("rows left wrong in %d rounds, exports failed %d, copies unlike cp's %d\n",
                wrong_rows, failed_exports, differing_copies);
    const bool ok = sort_ok && delete_ok && export_ok && wrong_rows == 0 && failed_exports == 0 &&
                    differing_copies == 0;
    std::printf("%s\n", ok ? "every mark met" : "a mark was missed");

    wxTheApp->OnExit();
    wxEntryCleanup();
    fs::remove_all(work);
    return ok ? 0 : 1;
}
