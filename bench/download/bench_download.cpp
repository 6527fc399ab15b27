// Downloads one address the way the program does: the probe, one or four parts, the join and
// the move into a library folder (no remux). Prints wall seconds (in all, and until the last part
// ended) and CPU seconds of this process.
//
//   bench_download <address> <1|4> <work folder>
//
// The work folder gets Temp/ and Videos/; the built file's path is printed as "file=...".
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "acquisition/download_service.h"
#include "acquisition/video_queue.h"

namespace {

class Events : public vz::NoDownloadEvents {
  public:
    void InsertVideoToTable(const std::filesystem::path& file, const std::string&) override {
        built = file;
    }
    void SetQueueRowState(const std::string&, const std::string& text) override { failure = text; }
    std::filesystem::path built;
    std::string failure;
};

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto sec = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return sec(u.ru_utime) + sec(u.ru_stime);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[2]) != "1" && std::string(argv[2]) != "4")) {
        std::fprintf(stderr, "usage: %s <address> <1|4> <work folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path work = argv[3];
    std::filesystem::create_directories(work / "Temp");
    std::filesystem::create_directories(work / "Videos");

    vz::VideoQueue queue;
    Events events;
    vz::DownloadContext ctx;
    ctx.queue = &queue;
    ctx.events = &events;
    ctx.temp_folder = work / "Temp";
    ctx.videos_folder = work / "Videos";
    ctx.favicons_folder = work;
    const bool four = std::string(argv[2]) == "4";
    ctx.settings = [four] {
        return vz::DownloadSettings{
            .accelerator = four, .repair_videos = false, .naming_videos = false};
    };

    vz::VideoFile record;
    record.Status = "New";
    record.URL = argv[1];
    record.Title = "Unnamed media file";
    record.Extension = ".bin";
    std::size_t index = queue.AppendWithNewId(record);

    const auto start = std::chrono::steady_clock::now();
    // When the last part ends, before the build (join and move) starts.
    std::atomic<double> parts_done{0};
    ctx.build = [&](std::size_t i) {
        parts_done =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        vz::BuildVideo(ctx, i, false);
    };
    vz::DownloadService service(ctx);
    service.ProcessRecord(index);
    service.WaitIdle(std::chrono::hours(1));
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (events.built.empty()) {
        std::fprintf(stderr, "download failed: %s\n", events.failure.c_str());
        return 1;
    }
    std::printf("wall=%.3f parts=%.3f cpu=%.3f file=%s\n", wall, parts_done.load(), CpuSeconds(),
                events.built.c_str());
    return 0;
}
