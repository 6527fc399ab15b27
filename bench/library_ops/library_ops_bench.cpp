// Library operations benchmark, each beside the tool a user would pick instead:
//   sort:   10,000 rows of the real media list sorted by size (descending) and by date, with the
//           repaint, against GNU sort on the same texts;
//   delete: 1,000 checked rows of 10,000 marked, their pictures and playlist entries removed and
//           their rows deleted, against rm of 1,000 files;
//   export: one file (1 GiB by default) copied out by the export's copy, against cp + sync.
// Usage: bench_library_ops [MiB to export] [work folder]   (under xvfb-run; see
// bench/library_ops/run)
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/listctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/deletion_mark.h"
#include "common/globals.h"
#include "library/library_files.h"
#include "library/library_transfer.h"
#include "library/thumbnails.h"
#include "library/ui/media_library_view.h"
#include "platform/process.h"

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

}  // namespace

int main(int argc, char** argv) {
    const long mib = argc > 1 ? std::atol(argv[1]) : 1024;
    const fs::path work =
        argc > 2 ? fs::path(argv[2]) : fs::temp_directory_path() / "vz_library_ops";
    fs::remove_all(work);
    const fs::path videos = work / "Videos";
    for (const char* sub : {"Videos", "16x16", "32x32", "160x90", "out"})
        fs::create_directories(work / sub);
    std::ofstream(work / "videos.xml") << "<slideshow />";
    vz::SetFolderGlobals(work.string() + "/");

    int wx_argc = 1;
    char name[] = "bench_library_ops";
    char* wx_argv[] = {name, nullptr};
    wxApp::SetInstance(new wxApp());
    if (!wxEntryStart(wx_argc, wx_argv)) {
        std::fprintf(stderr, "no display: run under xvfb-run\n");
        return 1;
    }
    wxTheApp->CallOnInit();
    auto* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxPoint(0, 0), wxSize(888, 738));
    auto* list = new wxListCtrl(frame, 1009, wxPoint(58, 15), wxSize(808, 277),
                                wxLC_REPORT | wxLC_SINGLE_SEL);
    const int widths[] = {460, 120, 70, 55, 80, 0, 0, 0};
    for (int c = 0; c < 8; ++c) list->InsertColumn(c, "c", wxLIST_FORMAT_LEFT, widths[c]);
    list->EnableCheckBoxes(true);
    vz::MediaLibraryView* view = vz::MediaLibraryView::Attach(list);
    frame->Show();
    Pump();

    // Sort.
    const int kRows = 10000;
    std::vector<vz::LibraryRow> rows = Rows(videos, kRows);
    {
        std::ofstream sizes(work / "sizes.txt");
        for (const auto& row : rows) sizes << row.size << "\n";
    }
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
    const double gnu_sort = Run(
        {"sort", "-g", "-r", "-o", (work / "sorted.txt").string(), (work / "sizes.txt").string()});

    // Delete 1,000 checked rows of 10,000: files with their pictures and playlist entries.
    for (int i = 0; i < kRows; i += 10) {
        const fs::path file = videos / (std::to_string(1400000000 + i) + ".mp4");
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
    auto start = Clock::now();
    {
        for (long r = 0; r < list->GetItemCount();) {
            if (!view->IsRowChecked(r)) {
                ++r;
                continue;
            }
            const fs::path file = view->Cell(r, 7);
            if (!vz::MarkFileForDeletion(file)) break;
            vz::DeleteVideoThumbnails(file);
            list->DeleteItem(r);
        }
        list->Update();
        Pump();
    }
    const double delete_time = Seconds(Clock::now() - start);
    const int left = list->GetItemCount();
    std::vector<std::string> rm = {"rm", "-f"};
    for (int i = 0; i < 1000; ++i) {
        const fs::path file = work / "out" / ("rm" + std::to_string(i));
        std::ofstream(file) << "x";
        rm.push_back(file.string());
    }
    const double rm_time = Run(rm);

    // Export.
    const fs::path big = videos / "1500000000.mp4";
    Run({"dd", "if=/dev/urandom", "of=" + big.string(), "bs=1M", "count=" + std::to_string(mib),
         "status=none"});
    Run({"sync"});
    start = Clock::now();
    const auto made = vz::ExportFiles({{big, "Exported"}}, work / "out", {});
    const double export_time = Seconds(Clock::now() - start);
    const fs::path cp_target = work / "out" / "by-cp.mp4";
    start = Clock::now();
    vz::RunProcess(vz::ProcessSpec{{"cp", big.string(), cp_target.string()}});
    vz::RunProcess(vz::ProcessSpec{{"sync", cp_target.string()}});
    const double cp_time = Seconds(Clock::now() - start);

    std::printf(
        "sort 10,000 rows with repaint (worst of 4 columns): %.3f s   GNU sort: %.3f s   "
        "ratio %.2f   (mark: <= 0.100 s)\n",
        sort_worst, gnu_sort, sort_worst / gnu_sort);
    std::printf(
        "delete 1,000 checked of 10,000 (%d rows left): %.3f s   rm of 1,000 files: %.3f s   "
        "ratio %.2f   (mark: <= 1 s)\n",
        left, delete_time, rm_time, delete_time / rm_time);
    std::printf("export %ld MiB: %.3f s%s   cp + sync: %.3f s   ratio %.2f   (mark: <= 1.3)\n", mib,
                export_time, made.size() == 1 ? "" : " (FAILED)", cp_time, export_time / cp_time);

    frame->Destroy();
    Pump();
    wxTheApp->OnExit();
    wxEntryCleanup();
    fs::remove_all(work);
    return 0;
}
