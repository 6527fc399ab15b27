// Longer burns through libburn to file-backed drives: a cancel in the middle of the write, and a
// bigger set of files read back byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>

#include "../burner_test_support.h"
#include "../recording_reporter.h"
#include "burner/burn_job.h"
#include "burner/disc_layer_libburn.h"

namespace vz {
namespace {

using testing::RecordingReporter;
using testing::TempDir;
using testing::WriteFile;

BurnRequest RequestFor(const std::string& id) {
    BurnRequest request;
    request.device_selected = true;
    request.recorder_id = id;
    request.volume_label = "SLOW_TEST";
    request.close_media = true;
    return request;
}

TEST(StdioBurnSlow, CancelInTheMiddleStopsTheWriteAndTheNextBurnWorks) {
    TempDir dir;
    const std::string id = "stdio:" + (dir / "out.iso").string();
    BurnRequest request = RequestFor(id);
    for (int i = 0; i < 4; ++i) {
        const auto file = dir / "src" / ("part" + std::to_string(i) + ".bin");
        WriteFile(file, "");
        std::filesystem::resize_file(file, 256u << 20);  // sparse: cheap to make, real to read
        request.items.push_back(std::make_shared<CFileObject>(file));
    }
    RecordingReporter reporter;
    // Cancelled once part of the image is in the file.
    reporter.on_progress = [&](int action) {
        std::error_code ec;
        if (action == kActionWritingData && std::filesystem::file_size(dir / "out.iso", ec) > 0)
            reporter.refuse_writing = true;
    };
    BurnJob(request, LibburnDiscLayer(), reporter).Run();

    ASSERT_EQ(reporter.finished.size(), 1u);
    EXPECT_EQ(reporter.finished[0].first, kErrCancelled);
    // The file holds the new image's start and whatever it held before: the text says so.
    EXPECT_EQ(reporter.finished[0].second, "The write was cancelled: \"" +
                                               (dir / "out.iso").string() +
                                               "\" holds only part of the image.");
    EXPECT_EQ(std::count(reporter.actions.begin(), reporter.actions.end(), kActionCompleted), 0);
    EXPECT_LT(std::filesystem::file_size(dir / "out.iso"), 512u << 20) << "stopped early";

    // At once, the same drive burns again (libburn is still winding the cancelled write down).
    WriteFile(dir / "src" / "small.txt", "after the cancel");
    request.items = {std::make_shared<CFileObject>(dir / "src" / "small.txt")};
    RecordingReporter again;
    BurnJob(request, LibburnDiscLayer(), again).Run();
    ASSERT_EQ(again.finished.size(), 1u);
    EXPECT_EQ(again.finished[0], std::make_pair(kOk, std::string()));
    ASSERT_TRUE(testing::ExtractImage(dir / "out.iso", dir / "back"));
    EXPECT_EQ(testing::ReadFile(dir / "back" / "small.txt"), "after the cancel");
    // Nothing of the cancelled image is left after the good one.
    EXPECT_EQ(std::filesystem::file_size(dir / "out.iso"),
              testing::VolumeBlocks(dir / "out.iso") * 2048u);
}

TEST(StdioBurnSlow, ManyFilesReadBackByteForByte) {
    TempDir dir;
    BurnRequest request = RequestFor("stdio:" + (dir / "out.iso").string());
    for (int i = 0; i < 6; ++i) {
        const auto file = dir / "src" / ("Клип " + std::to_string(i) + ".mp4");
        WriteFile(file, testing::Pattern(file.string(), (6u << 20) + 777 * i));
        request.items.push_back(std::make_shared<CFileObject>(file));
    }
    for (int d = 0; d < 10; ++d) {
        for (int f = 0; f < 40; ++f) {
            const auto file = dir / "src" / "Альбом" / ("disc " + std::to_string(d)) /
                              ("track " + std::to_string(f) + ".txt");
            WriteFile(file, testing::Pattern(file.string(), 1000 + 37 * f));
        }
    }
    request.items.push_back(std::make_shared<CDirObject>(dir / "src" / "Альбом"));
    RecordingReporter reporter;
    BurnJob(request, LibburnDiscLayer(), reporter).Run();
    ASSERT_EQ(reporter.finished.size(), 1u);
    ASSERT_EQ(reporter.finished[0], std::make_pair(kOk, std::string()));

    // Progress reports stay within the image.
    for (size_t i = 0; i < reporter.actions.size(); ++i) {
        if (reporter.actions[i] != kActionWritingData) continue;
        const BurnProgressRecord& r = reporter.records[i];
        EXPECT_GE(r.last_written_lba - r.start_lba, 0);
        EXPECT_LE(r.last_written_lba - r.start_lba, r.sector_count);
        EXPECT_GE(r.remaining_time, 0);
        EXPECT_EQ(r.total_time, r.elapsed_time + r.remaining_time);
    }

    ASSERT_TRUE(testing::ExtractImage(dir / "out.iso", dir / "back"));
    EXPECT_EQ(testing::VolumeId(dir / "out.iso"), "SLOW_TEST");
    EXPECT_TRUE(testing::TreeOf(dir / "back") == testing::TreeOf(dir / "src"));
}

}  // namespace
}  // namespace vz
