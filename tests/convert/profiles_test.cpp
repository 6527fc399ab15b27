/*
 * These tests cover ProfileStore, which reads an XML file of categories, groups and profiles
 * written into a temporary folder, together with the free functions that build and rewrite
 * converter output paths. BuildTree nests profiles under groups and groups under categories by
 * matching names in the groups and in_category lists. Apply returns a profile's extension and
 * parameter lists and moves the single user="1" mark onto that profile, writing the file only when
 * the mark moves. LimitedVideoLists trims the size and bitrate lists by the profile's limits for
 * one video codec. Rewriting the file after the store is built changes later results, so the store
 * reads the file on each call.
 */
#include "convert/profiles.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>

#include "tests/convert/convert_test_support.h"

namespace vz {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Two categories, a group listed under both, a profile listed under two groups, one with
// limits, one without parameters and one without a name.
constexpr const char* kProfiles = R"(<?xml version="1.0"?>
<root>
<categories>
  <category name="vid" desc="Video Files"/>
  <category name="mob" desc="Mobile Phones and more"/>
  <category desc="No name"/>
</categories>
<groups>
  <group name="common" desc="Common Video Formats" in_category="vid mob"/>
  <group name="old" desc="Mobile Phone" in_category="mob"/>
  <group desc="Nameless" in_category="vid"/>
</groups>
<profiles>
  <profile name="MP4" groups="common old" file_ext="mp4">
    <params>
      <video>
        <codec><value default="1">x264</value><value>xvid</value></codec>
        <size><value>1280x720</value><value default="1">640x360</value><value auto="1">Original</value></size>
        <bitrate><value>800</value><value default="1">1200</value><value>2000</value><value auto="">Auto</value></bitrate>
        <framerate><value default="1">25</value><value auto="1">Auto</value></framerate>
      </video>
      <audio>
        <codec><value>aac</value></codec>
        <bitrate><value default="1">128</value></bitrate>
        <samplerate><value>44100</value></samplerate>
        <channel><value>2</value></channel>
      </audio>
      <limits>
        <limit depend="Video Codec" value="xvid"><video><size><max>640x360</max></size></video></limit>
        <limit depend="Video Codec" value="x264"><video><bitrate><max>9999</max></bitrate></video></limit>
        <limit depend="Audio Codec" value="xvid"><video><bitrate><max>800</max></bitrate></video></limit>
      </limits>
    </params>
  </profile>
  <profile name="AVI" groups="common" file_ext="avi" user="1"/>
  <profile groups="common" file_ext="x"/>
</profiles>
</root>
)";

// Members are built in declaration order: file_ needs dir_ and store_ needs file_. store_ is made
// before SetUp writes the file, so it must not read at construction.
class ProfilesTest : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(file_, kProfiles); }
    TempDir dir_;
    std::filesystem::path file_ = dir_ / "profiles.xml";
    ProfileStore store_{file_};
};

// Categories keep file order. A group appears under every category named in its in_category, and a
// profile under every group named in its groups. Nameless entries still appear but hold nothing,
// because an empty name matches no list.
TEST_F(ProfilesTest, TreeListsGroupsAndProfilesUnderEveryParent) {
    const std::vector<ProfileTreeItem> tree = store_.BuildTree();
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[0].text, "Video Files");
    EXPECT_EQ(tree[1].text, "Mobile Phones and more");
    // A category without a name holds nothing: an empty key is in no list.
    EXPECT_TRUE(tree[2].children.empty());
    ASSERT_EQ(tree[0].children.size(), 2u);
    EXPECT_TRUE(tree[0].children[1].children.empty());  // a nameless group holds no profile
    const ProfileTreeItem& common = tree[0].children[0];
    EXPECT_EQ(common.text, "Common Video Formats");
    ASSERT_EQ(common.children.size(), 3u);
    EXPECT_EQ(common.children[0].text, "MP4");
    EXPECT_FALSE(common.children[0].user);
    EXPECT_EQ(common.children[1].text, "AVI");
    EXPECT_TRUE(common.children[1].user);
    EXPECT_EQ(common.children[2].text, "");  // a missing name reads as empty
    ASSERT_EQ(tree[1].children.size(), 2u);
    EXPECT_EQ(tree[1].children[1].text, "Old Mobile Phones");
    ASSERT_EQ(tree[1].children[1].children.size(), 1u);
    EXPECT_EQ(tree[1].children[1].children[0].text, "MP4");
}

// default_pos is the index of the entry marked default="1". With auto_params, the entry carrying
// an auto attribute wins instead, even auto="". That gives size Original at 2 rather than 640x360
// at 1, bitrate Auto at 3 rather than 1200 at 1, and frame rate Auto at 1 rather than 25 at 0. A
// list with no mark gives 0.
TEST_F(ProfilesTest, ApplyReadsListsWithDefaultAndAutoMarks) {
    struct Case {
        bool auto_params;
        int size_default, bitrate_default, rate_default;
    } cases[] = {{false, 1, 1, 0}, {true, 2, 3, 1}};
    for (const Case& c : cases) {
        auto applied = store_.Apply("MP4", c.auto_params);
        ASSERT_TRUE(applied);
        EXPECT_EQ(applied->file_ext, "mp4");
        const ProfileParams& p = applied->params;
        EXPECT_EQ(p[kVideoCodec], (ParamList{{"x264", "xvid"}, 0}));
        EXPECT_EQ(p[kFrameSize].entries.size(), 3u);
        EXPECT_EQ(p[kFrameSize].default_pos, c.size_default) << c.auto_params;
        EXPECT_EQ(p[kVideoBitrate].default_pos, c.bitrate_default) << c.auto_params;
        EXPECT_EQ(p[kFrameRate].default_pos, c.rate_default) << c.auto_params;
        EXPECT_EQ(p[kAudioCodec], (ParamList{{"aac"}, 0}));
    }
}

// Apply writes user="1" on the applied profile, removes it from AVI and reports saved. Applying
// the marked profile again leaves the modification time alone. An unknown name gives nothing.
TEST_F(ProfilesTest, ApplyMovesTheUserMarkAndSavesOnlyANewMark) {
    auto first = store_.Apply("MP4", false);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->saved);
    const std::string after = ReadFile(file_);
    EXPECT_NE(after.find(R"(name="MP4" groups="common old" file_ext="mp4" user="1")"),
              std::string::npos);
    EXPECT_EQ(after.find(R"(file_ext="avi" user)"), std::string::npos);
    // Applying the marked profile again changes nothing on disk.
    const auto mtime = std::filesystem::last_write_time(file_);
    auto again = store_.Apply("MP4", true);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->saved);
    EXPECT_EQ(std::filesystem::last_write_time(file_), mtime);
    // A profile without params gives eight empty lists.
    auto bare = store_.Apply("AVI", false);
    ASSERT_TRUE(bare);
    for (const ParamList& list : bare->params) EXPECT_TRUE(list.entries.empty());
    EXPECT_FALSE(store_.Apply("no such profile", false));
    // No temporary file stays behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) (void)entry, ++files;
    EXPECT_EQ(files, 1);
}

// Only limits whose depend is "Video Codec" and whose value is the chosen codec apply. A max drops
// the entries after it, so xvid's 640x360 removes Original while the default stays at 1. x264's
// max 9999 is not in the bitrate list, so all four entries stay and Auto at 3 is chosen.
TEST_F(ProfilesTest, LimitsCapSizeAndBitrateForTheirCodec) {
    auto xvid = store_.LimitedVideoLists("MP4", "xvid", false);
    ASSERT_TRUE(xvid);
    EXPECT_EQ(xvid->size, (ParamList{{"1280x720", "640x360"}, 1}));
    EXPECT_EQ(xvid->bitrate.entries.size(), 4u);  // the Audio Codec limit does not count
    // A max that is not in the list leaves the list whole.
    auto x264 = store_.LimitedVideoLists("MP4", "x264", true);
    ASSERT_TRUE(x264);
    EXPECT_EQ(x264->bitrate.entries.size(), 4u);
    EXPECT_EQ(x264->bitrate.default_pos, 3);
    // A mark on a left-out entry does not count.
    WriteFile(file_, std::string(kProfiles).replace(std::string(kProfiles).find("640x360</max>"), 7,
                                                    "1280x720"));
    auto cut = store_.LimitedVideoLists("MP4", "xvid", false);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->size, (ParamList{{"1280x720"}, 0}));
    // AVI has no params, so there are no lists to limit.
    EXPECT_FALSE(store_.LimitedVideoLists("AVI", "xvid", false));
}

TEST_F(ProfilesTest, OutputFolderIsStoredInTheFile) {
    EXPECT_EQ(store_.OutputFolder(), "");
    // The folder is stored in the same file, so a fresh store reads it back with its non-ASCII
    // text whole, and the tree is unchanged.
    ASSERT_TRUE(store_.SetOutputFolder("/home/u/Видео/"));
    EXPECT_EQ(ProfileStore(file_).OutputFolder(), "/home/u/Видео/");
    EXPECT_EQ(store_.BuildTree().size(), 3u);
}

// A missing file, XML that does not parse, and a root other than <root> all count as unreadable.
// Every call then fails or gives an empty tree, and SetOutputFolder does not create the missing
// file.
TEST(ProfileStoreFile, UnreadableFilesGiveNothing) {
    TempDir dir;
    const std::pair<const char*, const char*> files[] = {
        {"missing.xml", nullptr}, {"broken.xml", "<root><categories>"}, {"noroot.xml", "<top/>"}};
    for (const auto& [name, content] : files) {
        if (content) WriteFile(dir / name, content);
        ProfileStore store(dir / name);
        EXPECT_FALSE(store.Readable()) << name;
        EXPECT_TRUE(store.BuildTree().empty()) << name;
        EXPECT_FALSE(store.Apply("MP4", false)) << name;
        EXPECT_FALSE(store.SetOutputFolder("/x/")) << name;
        EXPECT_FALSE(std::filesystem::exists(dir / name) && !content) << name;
    }
}

TEST(ShippedProfiles, EveryProfileIsReachableAndOneIsChosen) {
    TempDir dir;
    // The test works on a copy because Apply moves the user mark and would rewrite the shipped
    // file.
    std::filesystem::copy_file(testing::ShippedProfiles(), dir / "profiles.xml");
    ProfileStore store(dir / "profiles.xml");
    int profiles = 0, users = 0;
    std::vector<std::string> names;
    for (const auto& category : store.BuildTree())
        for (const auto& group : category.children)
            for (const auto& profile : group.children) {
                ++profiles;
                users += profile.user;
                names.push_back(profile.text);
            }
    EXPECT_GE(profiles, 15);
    EXPECT_EQ(users, 1);
    for (const std::string& name : names) {
        auto applied = store.Apply(name, false);
        ASSERT_TRUE(applied) << name;
        EXPECT_FALSE(applied->file_ext.empty()) << name;
        EXPECT_FALSE(applied->params[kAudioCodec].entries.empty()) << name;
        for (const ParamList& list : applied->params)
            for (const std::string& entry : list.entries) {
                // Even frame sizes only; no encoder this ffmpeg lacks.
                // "WxH" sizes: both numbers even.
                const size_t x = entry.find('x');
                // An entry counts as a size only when a digit starts it and follows the 'x'. stoi
                // stops at the 'x', so "640x360" gives 640 and 360, and the remainders sum to 0
                // only when both are even.
                if (x != std::string::npos && x > 0 && std::isdigit(entry[0]) &&
                    x + 1 < entry.size() && std::isdigit(entry[x + 1])) {
                    EXPECT_EQ(std::stoi(entry) % 2 + std::stoi(entry.substr(x + 1)) % 2, 0)
                        << name << " " << entry;
                }
                EXPECT_EQ(entry.find("amr"), std::string::npos) << name;
            }
    }
}

// ReplaceOutputExtension changes only a trailing suffix, never the same text inside the folder or
// the name. ReplaceOutputFolder swaps only a leading folder. NormalizeFolder collapses doubled
// slashes and ends with one slash. OutputPathFor drops / : ? from the title, keeps its spaces, and
// uses the source's stem when nothing is left.
TEST(OutputNames, SwapsTouchOnlyTheSuffixOrTheLeadingFolder) {
    struct Case {
        std::function<std::string(const std::string&)> swap;
        std::string in, out;
    } cases[] = {
        {[](auto& p) { return ReplaceOutputExtension(p, "mp4", "avi"); }, "/d/a.mp4 clip.mp4",
         "/d/a.mp4 clip.avi"},
        {[](auto& p) { return ReplaceOutputExtension(p, "mp4", "avi"); }, "/d/a.mp4 clip.mkv",
         "/d/a.mp4 clip.mkv"},
        {[](auto& p) { return ReplaceOutputExtension(p, "ext", "mp4"); }, "/d/clip.ext",
         "/d/clip.mp4"},
        {[](auto& p) { return ReplaceOutputFolder(p, "/d/", "/e/f/"); }, "/d/x/d/clip.mp4",
         "/e/f/x/d/clip.mp4"},
        {[](auto& p) { return ReplaceOutputFolder(p, "/d/", "/e/"); }, "/x/d/clip.mp4",
         "/x/d/clip.mp4"},
        {[](auto& p) { return NormalizeFolder(p); }, "/", "/"},
        {[](auto& p) { return NormalizeFolder(p); }, "/home//u", "/home/u/"},
        {[](auto& p) { return OutputPathFor("/o/", p, "/v/123.flv", "mp4"); }, "a/b: c?",
         "/o/ab c.mp4"},
        {[](auto& p) { return OutputPathFor("/o/", p, "/v/123.flv", "mp4"); }, "???", "/o/123.mp4"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.swap(c.in), c.out) << c.in;
}

// The first use of a path stays as it is. Each later duplicate takes the next number not already
// in the list, so with "a (2)" present the repeats become "a (3)" and "a (4)".
TEST(OutputNames, SharedPathsGetNumbers) {
    std::vector<std::string> paths = {"/o/a.mp4", "/o/b.mp4", "/o/a.mp4", "/o/a (2).mp4",
                                      "/o/a.mp4"};
    MakeOutputPathsDistinct(paths);
    EXPECT_EQ(paths, (std::vector<std::string>{"/o/a.mp4", "/o/b.mp4", "/o/a (3).mp4",
                                               "/o/a (2).mp4", "/o/a (4).mp4"}));
}

TEST(OutputNames, DefaultFolderIsUnderDocuments) {
    TempDir dir;
    const char* old_home = std::getenv("HOME");
    const std::string saved = old_home ? old_home : "";
    ::setenv("HOME", dir.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
    // The default is the documents folder, $HOME/Documents without user-dirs.dirs, followed by
    // "Vezudidirez/".
    EXPECT_EQ(DefaultConverterOutputFolder(), dir.path().string() + "/Documents/Vezudidirez/");
    std::filesystem::create_directories(dir / "cfg");
    WriteFile(dir / "cfg" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    EXPECT_EQ(DefaultConverterOutputFolder(), dir.path().string() + "/Dokumente/Vezudidirez/");
    ::setenv("HOME", saved.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace vz
