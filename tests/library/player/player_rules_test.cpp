/*
 * Checks the player's pure rules, each with a table of inputs and expected outputs. These cover
 * time text, volume steps, audio file endings, slider requests and seek clamping, playlist clicks
 * and lookups, and the placement of a still picture. The watcher tests feed readings one after
 * another and check which actions each reading produces, with the last button label kept between
 * calls. A second block checks how each action becomes the invoke request sent to the control bar.
 */
#include "library/player/player_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "library/player/player_watcher.h"

namespace vz {
namespace {

// Negative times show as zero, and milliseconds are dropped (999 gives 0:00:00, 61,500 gives
// 0:01:01). Hours wrap past a day: 90,000,000 ms is 25 hours, which shows as 1:00:00.
TEST(PlayerRules, TimeTexts) {
    const struct {
        int64_t ms;
        const char* text;
    } cases[] = {
        {-1, "0:00:00"},        {-5000, "0:00:00"},       {0, "0:00:00"},
        {999, "0:00:00"},       {61'500, "0:01:01"},      {3'599'999, "0:59:59"},
        {3'600'000, "1:00:00"}, {86'399'000, "23:59:59"}, {90'000'000, "1:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatPlayerTime(c.ms), c.text) << c.ms;
}

// The cap is 100 without the amplifier and 200 with it. Steps are 10: 20 goes down to 10 and up to
// 30. A step down that would land below 10 gives 1 (15 goes to 1). A volume over the cap steps
// down to the cap (150 without the amplifier gives 100). Stepping up from below zero just adds 10
// (-30 gives -20).
TEST(PlayerRules, VolumeSteps) {
    const struct {
        int volume;
        bool amplifier;
        int down;
        int up;
    } cases[] = {
        {15, false, 1, 25},
        {20, false, 10, 30},
        {0, false, 1, 10},
        {95, false, 85, 100},
        {150, false, 100, 100},
        {100, false, 90, 100},
        {195, true, 185, 200},
        {150, true, 140, 160},
        {205, true, 195, 200},
        {15, true, 1, 25},
        {-30, false, 1, -20},
        // The stored volume is outside text: its extremes step without overflowing.
        {INT_MAX, false, 100, 100},
        {INT_MAX, true, 200, 200},
        {INT_MIN, true, 1, INT_MIN + 10},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VolumeDown(c.volume, c.amplifier), c.down) << c.volume << " amp " << c.amplifier;
        EXPECT_EQ(VolumeUp(c.volume, c.amplifier), c.up) << c.volume << " amp " << c.amplifier;
    }
}

// Only exact lower-case endings count: ".MP3" is not audio, and ".mp3.mp4" is judged by its last
// ending.
TEST(PlayerRules, AudioPathsByExactEnding) {
    EXPECT_TRUE(IsAudioPath("/v/1.mp3"));
    EXPECT_FALSE(IsAudioPath("/v/1.MP3"));
    EXPECT_TRUE(IsAudioPath("/v/1.aiff"));
    EXPECT_TRUE(IsAudioPath("/v/1.flac"));
    EXPECT_TRUE(IsAudioPath("/v/1.mid"));
    EXPECT_FALSE(IsAudioPath("/v/1.mp4"));
    EXPECT_FALSE(IsAudioPath("/v/1.mp3.mp4"));
    EXPECT_FALSE(IsAudioPath(""));
}

// The number between "MoveMySliderBBBBB(" and ")EEEEE" is the percent. Text there that is not a
// number gives 0, and a missing closing marker gives nullopt.
TEST(PlayerRules, SliderAndSeek) {
    EXPECT_EQ(SliderPercent(R"(<invoke name="MoveMySliderBBBBB(42.5)EEEEE" returntype="xml">)"),
              42.5);
    EXPECT_EQ(SliderPercent("MoveMySliderBBBBB(abc)EEEEE"), 0.0);
    EXPECT_EQ(SliderPercent("MoveMySliderBBBBB(42.5"), std::nullopt);
    EXPECT_EQ(SliderPercent("MoveMySlider"), std::nullopt);
    // 33.333 % of 10,000 ms is 3,333.3, which is truncated to 3,333.
    EXPECT_EQ(SeekTime(10'000, 33.333), 3333);
    EXPECT_EQ(SeekTime(10'000, 100), 10'000);
    // Whatever number a request carries, the seek lands inside the media.
    const struct {
        const char* request;
        int64_t time;
    } seeks[] = {
        {"MoveMySliderBBBBB(1e300)EEEEE", 10'000}, {"MoveMySliderBBBBB(-1e300)EEEEE", 0},
        {"MoveMySliderBBBBB(nan)EEEEE", 0},        {"MoveMySliderBBBBB(inf)EEEEE", 10'000},
        {"MoveMySliderBBBBB(-inf)EEEEE", 0},       {"MoveMySliderBBBBB(150)EEEEE", 10'000},
        {"MoveMySliderBBBBB(-5)EEEEE", 0},         {"MoveMySliderBBBBB(50)EEEEE", 5'000},
    };
    for (const auto& s : seeks)
        EXPECT_EQ(SeekTime(10'000, *SliderPercent(s.request)), s.time) << s.request;
    // An unknown length of -1 seeks to 0.
    EXPECT_EQ(SeekTime(-1, 50), 0);
    // Only times strictly between 1,000 and 2,000 ms restart from zero.
    EXPECT_FALSE(RestartsFromZero(1000));
    EXPECT_TRUE(RestartsFromZero(1001));
    EXPECT_TRUE(RestartsFromZero(1999));
    EXPECT_FALSE(RestartsFromZero(2000));
}

// The index follows "PlayListClick_" only inside an invoke request. Both non-digits and a bare
// name give 0.
TEST(PlayerRules, PlaylistClick) {
    EXPECT_EQ(PlaylistClickIndex(R"(<invoke name="PlayListClick_3" returntype="xml"><arguments/>)"),
              3);
    EXPECT_EQ(PlaylistClickIndex(R"(<invoke name="PlayListClick_x" returntype="xml">)"), 0);
    EXPECT_EQ(PlaylistClickIndex("PlayListClick_12"), 0);

    // Only photo elements are counted, so the photo after <other/> is index 1 and the photo
    // without a video is index 2.
    const std::filesystem::path file = testing::TempDir() + "/vz_playlist_test.xml";
    std::ofstream(file) << R"(<slideshow><photo image="a.jpg" video="17.mp4">0:00:05</photo>)"
                           R"(<other/><photo image="b.jpg" video="7.mp4"/><photo image="c"/>)"
                           R"(</slideshow>)";
    EXPECT_EQ(PlaylistVideoAt(file, 0), "17.mp4");
    EXPECT_EQ(PlaylistVideoAt(file, 1), "7.mp4");
    EXPECT_EQ(PlaylistVideoAt(file, 2), std::nullopt);  // entry without a video
    EXPECT_EQ(PlaylistVideoAt(file, 3), std::nullopt);  // beyond the last entry
    EXPECT_EQ(PlaylistVideoAt(file.string() + ".missing", 0), std::nullopt);

    // "7.mp4" is contained in "17.mp4": only the exact file name matches.
    const std::vector<std::string> rows = {"/lib/Videos/17.mp4", "/lib/Videos/7.mp4"};
    // The whole file name must match, so "mp4" and the empty name find nothing (-1).
    EXPECT_EQ(FindPathByFileName(rows, "7.mp4"), 1);
    EXPECT_EQ(FindPathByFileName(rows, "17.mp4"), 0);
    EXPECT_EQ(FindPathByFileName(rows, "mp4"), -1);
    EXPECT_EQ(FindPathByFileName(rows, ""), -1);

    // Combines the two lookups: the entry's video name at the index, then its row. This gives -1
    // when either lookup fails.
    EXPECT_EQ(FindPlaylistRow(file, 1, rows), 1);
    EXPECT_EQ(FindPlaylistRow(file, 0, rows), 0);
    EXPECT_EQ(FindPlaylistRow(file, 0, {"/lib/Videos/7.mp4"}), -1);  // file left the library
    EXPECT_EQ(FindPlaylistRow(file, 9, rows), -1);
}

// The watcher's messages for a run through preview, play and end, in order.
TEST(PlayerWatch, SendsEachChangeOnceAndTimeWhilePlaying) {
    // Keeps the last button label between steps, so each step sends only what changed.
    std::string button;
    // -1 stands for an unknown time or length.
    auto step = [&](PlayerState state, int64_t time = -1, int64_t length = -1, double pos = 0) {
        return WatchStep({state, time, length, pos}, button);
    };
    EXPECT_TRUE(step(PlayerState::Other).empty());
    EXPECT_EQ(button, "");

    // The total of 3,725,000 ms shows as 1:02:05. The position 0.256 becomes 25, so the fraction
    // is truncated, not rounded.
    auto playing = step(PlayerState::Playing, 61'000, 3'725'000, 0.256);
    ASSERT_EQ(playing.size(), 2u);
    EXPECT_EQ(std::get<PlayButtonAction>(playing[0]).state, "two");
    const auto& time = std::get<ShowTimeAction>(playing[1]);
    EXPECT_EQ(time.current, "0:01:01");
    EXPECT_EQ(time.total, "1:02:05");
    EXPECT_EQ(time.position, 25);
    EXPECT_EQ(button, "Pause");
    // The button is unchanged, so only the time is sent.
    EXPECT_EQ(step(PlayerState::Playing, 62'000, 3'725'000, 0.3).size(), 1u);  // time only

    auto paused = step(PlayerState::Paused);
    ASSERT_EQ(paused.size(), 1u);
    EXPECT_EQ(std::get<PlayButtonAction>(paused[0]).state, "one");
    // Stopped uses the same button as paused, so nothing is sent, although the label becomes
    // "Play".
    EXPECT_TRUE(step(PlayerState::Stopped).empty());  // same button as paused
    EXPECT_EQ(button, "Play");

    // The end sends button "three", the end animation, a cleared time at position 100 and a
    // redraw.
    auto ended = step(PlayerState::Ended);
    ASSERT_EQ(ended.size(), 4u);
    EXPECT_EQ(std::get<PlayButtonAction>(ended[0]).state, "three");
    EXPECT_EQ(std::get<EndAnimationAction>(ended[1]).text, "end");
    const auto& end_time = std::get<ShowTimeAction>(ended[2]);
    EXPECT_EQ(end_time.current, "");
    EXPECT_EQ(end_time.total, "");
    EXPECT_EQ(end_time.position, 100);
    EXPECT_TRUE(std::holds_alternative<RedrawVideoAction>(ended[3]));
    // After the end, neither a repeated Ended nor Other sends anything, and the label stays "End".
    EXPECT_TRUE(step(PlayerState::Ended).empty());
    EXPECT_TRUE(step(PlayerState::Other).empty());
    EXPECT_EQ(button, "End");
}

// A reset pass sends its actions whatever was sent before, and how many depends on the state: 3
// for Stopped, 5 for Ended and 2 for Other.
TEST(PlayerWatch, ResetPassSendsEverythingByState) {
    auto reset = ResetDisplayStep({PlayerState::Stopped, -1, -1, 0});
    ASSERT_EQ(reset.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<RedrawVideoAction>(reset[0]));
    EXPECT_EQ(std::get<ShowTimeAction>(reset[1]).current, "0:00:00");
    EXPECT_EQ(std::get<PlayButtonAction>(reset[2]).state, "one");

    auto ended = ResetDisplayStep({PlayerState::Ended, 5000, 5000, 1.0});
    ASSERT_EQ(ended.size(), 5u);
    EXPECT_EQ(std::get<ShowTimeAction>(ended[1]).current, "0:00:05");
    EXPECT_EQ(std::get<PlayButtonAction>(ended[2]).state, "three");
    EXPECT_EQ(std::get<ShowTimeAction>(ended[4]).position, 100);

    EXPECT_EQ(ResetDisplayStep({PlayerState::Other, -1, -1, 0}).size(), 2u);
}

// A paused picture is kept as a still only once it has stood still for a whole reading.
TEST(PlayerWatch, APausedPictureStandsStillWhenTwoReadingsAgree) {
    // The last field is false in the cases named as having no picture.
    const PlayerReading paused{PlayerState::Paused, 1500, 4000, 0.375, true};
    struct Case {
        const char* name;
        PlayerReading before, now;
        bool still;
    };
    const Case cases[] = {
        {"paused twice at one place", paused, paused, true},
        {"just paused", {PlayerState::Playing, 1460, 4000, 0.36, true}, paused, false},
        {"sought meanwhile", {PlayerState::Paused, 900, 4000, 0.2, true}, paused, false},
        {"no picture (a still or audio)",
         {PlayerState::Paused, 1500, 4000, 0.375, false},
         {PlayerState::Paused, 1500, 4000, 0.375, false},
         false},
        {"the output just came", {PlayerState::Paused, 1500, 4000, 0.375, false}, paused, false},
        {"stopped",
         {PlayerState::Stopped, 0, 4000, 0, true},
         {PlayerState::Stopped, 0, 4000, 0, true},
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(PictureStandsStill(c.before, c.now), c.still) << c.name;
}

// Worked examples in a 640x360 area. 320x240 becomes 480x360 at x = (640 − 480) / 2 = 80. 180x320
// becomes 202.5, rounded to 203, wide at x = 218. 640x200 keeps its size at y = (360 − 200) / 2 =
// 80.
TEST(PlayerRules, AStillGoesWhereTheVideoWouldAsLargeAsFitsInTheMiddle) {
    struct Case {
        const char* aspect;
        unsigned width, height;
        PictureRect place;
    };
    const Case cases[] = {
        {"", 320, 240, {80, 0, 480, 360}},     // 4:3 in the 640x360 area
        {"", 1280, 720, {0, 0, 640, 360}},     // 16:9 fills it
        {"16:9", 320, 240, {0, 0, 640, 360}},  // stretched to 16:9
        {"", 180, 320, {218, 0, 203, 360}},    // portrait
        {"", 640, 200, {0, 80, 640, 200}},     // wider than the area
        {"bad", 320, 240, {80, 0, 480, 360}},  // no ratio: the picture's own
        {"", 0, 0, {0, 0, 640, 360}},          // no size: the whole area
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceStillPicture(640, 360, c.aspect, c.width, c.height), c.place)
            << c.aspect << " " << c.width << "x" << c.height;
}

}  // namespace
}  // namespace vz

#include "library/player/play_control_requests.h"

namespace vz {
namespace {

// Each action becomes one invoke request whose arguments are strings and numbers in order. Text
// outside ASCII is passed through as is. A redraw gives the empty string, so no request is made
// for it.
TEST(PlayControlRequests, EachActionAsItsInvokeRequest) {
    EXPECT_EQ(PlayControlRequest(ShowTimeAction{"0:01:01", "1:02:05", 25}),
              "<invoke name=\"CallMeFromApplication\" returntype=\"xml\"><arguments>"
              "<string>0:01:01</string><string>1:02:05</string><number>25</number>"
              "</arguments></invoke>");
    EXPECT_EQ(PlayControlRequest(ShowTimeAction{"", "", 100}),
              "<invoke name=\"CallMeFromApplication\" returntype=\"xml\"><arguments>"
              "<string></string><string></string><number>100</number></arguments></invoke>");
    EXPECT_EQ(PlayControlRequest(PlayButtonAction{"two"}),
              "<invoke name=\"CallMeFromApplicationSetPlayButton\" returntype=\"xml\"><arguments>"
              "<string>two</string></arguments></invoke>");
    EXPECT_EQ(PlayControlRequest(EndAnimationAction{"end"}),
              "<invoke name=\"CallMeFromApplicationPlayEndAnimation\" returntype=\"xml\">"
              "<arguments><string>end</string></arguments></invoke>");
    EXPECT_EQ(PlayControlRequest(VolumeTextAction{"Выкл."}),
              "<invoke name=\"CallMeFromApplicationSetVolume\" returntype=\"xml\"><arguments>"
              "<string>Выкл.</string></arguments></invoke>");
    EXPECT_EQ(PlayControlRequest(RedrawVideoAction{}), "");
}

}  // namespace
}  // namespace vz
