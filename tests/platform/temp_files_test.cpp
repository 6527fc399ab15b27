// Temporaries held while written, and the sweep that removes only those nobody holds: left by a
// killed run (a stand-in program killed with kill -9 in the middle of a copy), never one that a
// live job is writing, in this process or another.
#include "platform/temp_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <thread>

#include "platform/file_copy.h"
#include "tests/support/stand_in.h"
#include "tests/support/temp_dir.h"

namespace vz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename());
    return names;
}

bool IsPart(std::string_view name) { return name.rfind(".part-", 0) == 0; }

TEST(TempFiles, TheSweepRemovesOnlyWhatNobodyHolds) {
    vz::testing::TempDir dir;
    vz::testing::WriteFile(dir / ".part-left", "left by a killed run");
    vz::testing::WriteFile(dir / "video.part-kept", "not a temporary by name");
    fs::create_symlink(dir / "video.part-kept", dir / ".part-link");
    std::string ours = (dir / ".part-XXXXXX").string();
    const int held = CreateLockedTemporary(ours, 0);
    ASSERT_GE(held, 0);
    // Another process of the program writing its own.
    vz::testing::StandIn other([&](int report) {
        std::string theirs = (dir / ".part-XXXXXX.mp4").string();
        vz::testing::StandIn::Report(report, CreateLockedTemporary(theirs, 4) >= 0 ? theirs : "");
    });
    const fs::path theirs = other.ReadLine();
    ASSERT_FALSE(theirs.empty());

    EXPECT_EQ(RemoveStaleTemporaries(dir.path(), IsPart), 1);
    EXPECT_EQ(Names(dir.path()),
              (std::set<std::string>{fs::path(ours).filename(), theirs.filename(), ".part-link",
                                     "video.part-kept"}));
    // Once the other process has gone, its file is stale; ours stays while we hold it.
    other.Kill();
    EXPECT_EQ(RemoveStaleTemporaries(dir.path(), IsPart), 1);
    EXPECT_TRUE(fs::exists(ours));
    ::close(held);
    EXPECT_EQ(RemoveStaleTemporaries(dir.path(), IsPart), 1);
    EXPECT_EQ(Names(dir.path()), (std::set<std::string>{".part-link", "video.part-kept"}));
}

TEST(TempFiles, ACopyKilledMidwayLeavesATemporaryThatTheNextSweepRemoves) {
    vz::testing::TempDir dir;
    const std::string data(4 << 20, 'x');
    vz::testing::WriteFile(dir / "source.mp4", data);
    fs::create_directories(dir / "out");
    vz::testing::StandIn program([&](int report) {
        CopyFileWithProgress(dir / "source.mp4", dir / "out" / "a.mp4",
                             [&](std::uint64_t, std::uint64_t) {
                                 vz::testing::StandIn::Report(report, "copying");
                                 for (;;) ::pause();
                             });
    });
    ASSERT_EQ(program.ReadLine(), "copying");
    program.Kill();
    ASSERT_EQ(Names(dir / "out").size(), 1u);
    EXPECT_TRUE(IsCopyTemporary(Names(dir / "out").begin()->c_str()));

    // Started again: a copy of this program is writing into the folder while the sweep runs.
    std::atomic<bool> paused{false}, go_on{false};
    std::thread live([&] {
        EXPECT_TRUE(CopyFileWithProgress(dir / "source.mp4", dir / "out" / "b.mp4",
                                         [&](std::uint64_t, std::uint64_t) {
                                             paused = true;
                                             while (!go_on) std::this_thread::sleep_for(5ms);
                                         }));
    });
    while (!paused) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(RemoveStaleCopies(dir / "out"), 1);
    go_on = true;
    live.join();
    EXPECT_EQ(Names(dir / "out"), std::set<std::string>{"b.mp4"});
    EXPECT_EQ(vz::testing::ReadFile(dir / "out" / "b.mp4"), data);
}

TEST(TempFiles, CopyTemporaryNames) {
    const std::pair<const char*, bool> cases[] = {
        {".vzcopy-a1B2c3", true}, {".vzcopy-a1B2c", false}, {".vzcopy-a1B2c34", false},
        {"vzcopy-a1B2c3", false}, {".vzcopy-", false},      {".vzcopy-a1B2c.", false}};
    for (const auto& [name, is] : cases) EXPECT_EQ(IsCopyTemporary(name), is) << name;
}

}  // namespace
}  // namespace vz
