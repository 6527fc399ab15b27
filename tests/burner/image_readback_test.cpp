// The image the burn masters, read back with isoinfo: the volume label, the Joliet names (Unicode
// ones too, whatever the locale), the folder structure and every file's bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>

#include "burner/burn_job.h"
#include "burner_test_support.h"
#include "fake_disc_layer.h"
#include "recording_reporter.h"

namespace vz {
namespace {

using testing::FakeDiscLayer;
using testing::Pattern;
using testing::RecordingReporter;
using testing::TempDir;
using testing::WriteFile;

TEST(ImageReadBack, NamesStructureAndContentSurvive) {
    TempDir dir;
    const auto tree = dir / "src" / "Видео 2024";
    const std::map<std::string, std::string> files = {
        {"Видео 2024/Фильм.mp4", Pattern("film", 70000)},
        {"Видео 2024/音楽/トラック 01.bin", Pattern("track", 2048)},
        {"Видео 2024/音楽/empty.dat", ""},
        {"Видео 2024/.hidden", Pattern("hidden", 10)},
        {"Видео 2024/deep/er/café au lait.txt", Pattern("cafe", 4097)},
        {"clip (1).mp4", Pattern("clip", 123457)},
    };
    for (const auto& [rel, content] : files) WriteFile(dir / "src" / rel, content);
    std::filesystem::create_symlink(tree / "Фильм.mp4", tree / "alias.mp4");
    ASSERT_EQ(mkfifo((tree / "pipe").c_str(), 0600), 0);

    FakeDiscLayer layer;
    layer.drives.push_back({.id = "fake0"});
    layer.image_file = dir / "out.iso";
    BurnRequest request;
    request.device_selected = true;
    request.recorder_id = "fake0";
    request.volume_label = "2024_05_17";
    request.items = {std::make_shared<CDirObject>(tree),
                     std::make_shared<CFileObject>(dir / "src" / "clip (1).mp4")};
    RecordingReporter reporter;
    BurnJob(request, layer, reporter).Run();
    ASSERT_EQ(reporter.finished.size(), 1u);
    ASSERT_EQ(reporter.finished[0].first, kOk) << reporter.finished[0].second;

    EXPECT_EQ(testing::VolumeId(layer.image_file), "2024_05_17");
    // Joliet names carry no ";1" version, as with genisoimage and xorriso.
    const auto listed = testing::JolietPaths(layer.image_file);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "/clip (1).mp4"), listed.end());

    ASSERT_TRUE(testing::ExtractImage(layer.image_file, dir / "back"));
    std::map<std::string, std::string> expected;
    for (const auto& [rel, content] : files) expected[rel] = content;
    expected["Видео 2024/alias.mp4"] = files.at("Видео 2024/Фильм.mp4");
    for (const char* folder :
         {"Видео 2024/", "Видео 2024/音楽/", "Видео 2024/deep/", "Видео 2024/deep/er/"})
        expected[folder] = "";
    const auto back = testing::TreeOf(dir / "back");
    EXPECT_EQ(back.size(), expected.size());
    for (const auto& [rel, content] : expected) {
        const auto it = back.find(rel);
        ASSERT_NE(it, back.end()) << rel << " missing";
        EXPECT_TRUE(it->second == content) << rel << " differs";
    }
}

}  // namespace
}  // namespace vz
