// The image the burn masters, read back with isoinfo: the volume label, the Joliet names (Unicode
// ones too, whatever the locale), the folder structure and every file's bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

// libisofs wants <cstdint> first; libburn's source is how libisofs hands out the image.
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>

#include "burner/burn_job.h"
#include "burner/disc_image.h"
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

// Names and paths that libisofs by default leaves out of a tree or changes: each reads back
// whole, under its own name, from the Joliet tree.
struct NameCase {
    const char* name;
    std::string path;  // below the folder item "tree"
};

std::string Folders(int count, size_t length) {
    std::string path;
    for (int i = 0; i < count; ++i)
        path += std::to_string(i) + std::string(length - std::to_string(i).size(), 'd') + "/";
    return path;
}

const NameCase kNames[] = {
    // "tree/" + three folders of 60 characters + a name of 62: 250 characters.
    {"250-character path", Folders(3, 60) + std::string(58, 'f') + ".txt"},
    {"100-character name", std::string(96, 'n') + ".mp4"},
    {"name without extension", "noext"},
    {"ten folders deep", "1/2/3/4/5/6/7/8/9/10/deep.txt"},
};

TEST(ImageReadBack, LongPathsLongNamesAndBareNamesComeBackAsTheyAre) {
    TempDir dir;
    for (const NameCase& c : kNames) WriteFile(dir / "src" / "tree" / c.path, Pattern(c.name, 100));
    ASSERT_EQ(("tree/" + kNames[0].path).size(), 250u);
    ASSERT_EQ(kNames[1].path.size(), 100u);

    FakeDiscLayer layer;
    layer.drives.push_back({.id = "fake0"});
    layer.image_file = dir / "out.iso";
    BurnRequest request;
    request.device_selected = true;
    request.recorder_id = "fake0";
    request.volume_label = "NAMES";
    request.items = {std::make_shared<CDirObject>(dir / "src" / "tree")};
    RecordingReporter reporter;
    BurnJob(request, layer, reporter).Run();
    ASSERT_EQ(reporter.finished.size(), 1u);
    ASSERT_EQ(reporter.finished[0].first, kOk) << reporter.finished[0].second;

    const auto listed = testing::JolietPaths(layer.image_file);
    ASSERT_TRUE(testing::ExtractImage(layer.image_file, dir / "back"));
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(std::find(listed.begin(), listed.end(), "/tree/" + c.path), listed.end());
        EXPECT_TRUE(testing::ReadFile(dir / "back" / "tree" / c.path) == Pattern(c.name, 100));
    }
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "/tree/noext."), listed.end());
}

// libisofs' report that it left an entry out of a tree (here a symbolic link, which only Rock
// Ridge can hold) is found among its messages.
TEST(ImageReadBack, ReportOfAnEntryLeftOutIsFound) {
    ASSERT_TRUE(InitIsoLibrary());
    IsoImage* image = nullptr;
    ASSERT_GE(iso_image_new("LEFT_OUT", &image), 0);
    ASSERT_GE(iso_tree_add_new_symlink(iso_image_get_root(image), "link", "target", nullptr), 0);
    IsoWriteOpts* opts = nullptr;
    ASSERT_GE(iso_write_opts_new(&opts, 0), 0);
    iso_write_opts_set_joliet(opts, 1);
    ::burn_source* source = nullptr;
    const int r = iso_image_create_burn_source(image, opts, &source);
    iso_write_opts_free(opts);
    ASSERT_GE(r, 0);

    ImageProblems problems;
    const std::vector<IsoReport> reports =
        TakeLeftOutReports(iso_image_get_msg_id(image), problems);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(static_cast<unsigned>(reports[0].code), ISO_FILE_IGNORED);
    EXPECT_NE(reports[0].text.find("/link"), std::string::npos) << reports[0].text;

    burn::burn_source_free(reinterpret_cast<burn::burn_source*>(source));
    iso_image_unref(image);
}

// libburn may give the writer's source a larger size to pad the track; the image libisofs writes
// still comes whole (as long as read a block at a time, with all of the file), then the data ends.
TEST(ImageReadBack, APaddedSizeLosesNothingOfTheImage) {
    TempDir dir;
    const std::string content = Pattern("clip", 3 * 1048576 + 777);
    WriteFile(dir / "src" / "clip.bin", content);
    auto image = [&] {
        DiscImageBuilder builder;
        EXPECT_GE(builder.Create("PADDED"), 0);
        bool stopped = false;
        EXPECT_GE(builder.AddTree((dir / "src").string(), [] { return false; }, &stopped), 0);
        std::unique_ptr<ImageStream> stream;
        EXPECT_GE(builder.CreateResult(0, &stream), 0);
        return stream;
    };
    std::string blocks;
    {
        const std::unique_ptr<ImageStream> stream = image();
        ASSERT_TRUE(stream);
        unsigned char block[2048];
        for (int n; (n = stream->ReadBlock(block)) > 0;)
            blocks.append(reinterpret_cast<char*>(block), n);
        ASSERT_EQ(std::int64_t(blocks.size()), stream->Size());
    }
    const std::unique_ptr<ImageStream> stream = image();
    ASSERT_TRUE(stream);
    auto* source = static_cast<burn::burn_source*>(stream->BurnSource());
    ASSERT_EQ(source->set_size(source, stream->Size() + 4 * 1048576), 1);
    std::string read;
    unsigned char block[2048];
    for (int n; (n = source->read_xt(source, block, sizeof block)) > 0;)
        read.append(reinterpret_cast<char*>(block), n);
    EXPECT_EQ(read.size(), blocks.size());
    EXPECT_NE(blocks.find(content), std::string::npos);
    EXPECT_NE(read.find(content), std::string::npos);
}

}  // namespace
}  // namespace vz
