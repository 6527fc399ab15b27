/*
 * Table-driven tests of BurnJob, run against a fake disc layer and a reporter that records
 * statuses, actions and the final result. Each BurnJobTest builds a fresh temporary tree, one fake
 * drive with id fake0, and a request for one file item and one folder item. A scenario then
 * changes the drive, the request or the reporter, and Run builds and runs a single job. The layer
 * logs every drive call in order, so each check compares that log and the single finish report
 * with what the failure path should leave, and confirms that every drive taken is released last.
 * Further tests read the produced image itself.
 */
#include "burner/burn_job.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

// libisofs wants <cstdint> first.
#include <libisofs/libisofs.h>

#include <algorithm>
#include <cstdint>
#include <functional>

#include "burner_test_support.h"
#include "fake_disc_layer.h"
#include "recording_reporter.h"
#include "tests/support/unprivileged.h"

namespace vz {
namespace {

using testing::FakeDiscLayer;
using testing::FakeDrive;
using testing::RecordingReporter;
using testing::TempDir;
using testing::WriteFile;

// A drive, a request for a file item and a folder item, and a reporter that records.
struct BurnJobTest {
    // The folder item holds files at two depths, so the image check can find text from both
    // levels.
    BurnJobTest() {
        WriteFile(dir / "in" / "a.txt", "alpha");
        WriteFile(dir / "in" / "folder" / "b.txt", "bravo");
        WriteFile(dir / "in" / "folder" / "sub" / "c.txt", "charlie");
        // Too big for the read-ahead: the writer reads it itself, after before_write.
        WriteFile(dir / "in" / "folder" / "sub" / "big.bin", std::string(100000, 'b'));
        FakeDrive drive;
        drive.id = "fake0";
        layer.drives.push_back(drive);
        request.device_selected = true;
        request.recorder_id = "fake0";
        request.volume_label = "TESTVOL";
        request.items = {std::make_shared<CFileObject>(dir / "in" / "a.txt"),
                         std::make_shared<CDirObject>(dir / "in" / "folder")};
    }
    // This is the single drive added by the constructor. Setups change its failure switches
    // through this reference before Run.
    FakeDrive& Drive() { return layer.drives[0]; }
    std::string Path(const std::string& rel) { return (dir / rel).string(); }
    // A job is built only here, after the setup has changed the fixture, and it reports its end to
    // the recording reporter.
    void Run() {
        BurnJob job(request, layer, reporter);
        job.Run();
    }

    TempDir dir;
    FakeDiscLayer layer;
    BurnRequest request;
    RecordingReporter reporter;
};

// The expected text is a function of the fixture because some messages hold the temporary folder's
// path, which differs on each run. log is the exact order of the layer calls.
struct Scenario {
    const char* name;
    std::function<void(BurnJobTest&)> setup;
    HResult code;
    std::function<std::string(BurnJobTest&)> text;
    std::vector<std::string> log;
};

std::function<std::string(BurnJobTest&)> Text(std::string text) {
    return [text](BurnJobTest&) { return text; };
}

// These are the layer calls of a run that reaches the write without ejecting: open the recorder,
// take the drive, write, and give the drive back.
const std::vector<std::string> kGoodLog = {"init:fake0", "acquire", "burn", "release"};

// libisofs starts producing the image as soon as it is built, into a 2 MiB buffer. A first file
// of 3 MiB keeps it from reaching the files after it before the writer starts reading, so a
// before_write change happens before they are read.
void AddFiller(BurnJobTest& t) {
    // 3u << 20 is 3145728 bytes, or 3 MiB, which is more than the 2 MiB buffer. The item is
    // inserted first so that it is the first file produced.
    WriteFile(t.dir / "in" / "0-filler.bin", std::string(3u << 20, 'f'));
    t.request.items.insert(t.request.items.begin(),
                           std::make_shared<CFileObject>(t.dir / "in" / "0-filler.bin"));
}

// Rows that fail before the recorder opens expect an empty log. Once init succeeds, acquire
// follows, and once acquire succeeds, release ends the log.
const Scenario kScenarios[] = {
    {"no device selected",
     [](BurnJobTest& t) { t.request.device_selected = false; },
     kOk,
     Text("Error: No Device Selected"),
     {}},
    {"selected entry without recorder",
     [](BurnJobTest& t) { t.request.recorder_id.reset(); },
     kOk,
     Text("Error: No Data for selected device"),
     {}},
    {"cancel before the recorder opens",
     [](BurnJobTest& t) { t.reporter.cancel_when = [](auto&) { return true; }; },
     kOk,
     Text("User Canceled!"),
     {}},
    {"recorder cannot open",
     [](BurnJobTest& t) { t.Drive().recorder_init_fails = true; },
     kErrNoDevice,
     Text("Failed to initialize recorder - Unique ID:fake0"),
     {"init:fake0"}},
    {"drive held by another program",
     [](BurnJobTest& t) {
         // The drive refuses to be taken and names its holder, which the message repeats. No
         // release is expected because nothing was acquired.
         t.Drive().acquire_fails = true;
         t.Drive().owner = "k3b";
     },
     kErrDriveBusy,
     Text("Failed: k3b is exclusive owner"),
     {"init:fake0", "acquire"}},
    {"writer does not take the drive (no eject without a write)",
     [](BurnJobTest& t) {
         t.Drive().format_init_fails = true;
         t.request.eject_when_finished = true;
     },
     kErrNotSupported,
     Text("Recorder not supported"),
     {"init:fake0", "acquire", "release"}},
    {"good write", [](BurnJobTest&) {}, kOk, Text(""), kGoodLog},
    {"good write, eject asked",
     [](BurnJobTest& t) { t.request.eject_when_finished = true; },
     kOk,
     Text(""),
     {"init:fake0", "acquire", "burn", "eject", "release"}},
    {"failed write still ejects",
     [](BurnJobTest& t) {
         // A failed write still reaches eject before release, and the write's error code is both
         // the result and the hex number in the message.
         t.request.eject_when_finished = true;
         t.Drive().write_result = kErrWriteFailed;
     },
     kErrWriteFailed,
     Text("IDiscFormat2Data->Write Failed! Error:0x80bb0009"),
     {"init:fake0", "acquire", "burn", "eject", "release"}},
    {"cancel while items are added",
     [](BurnJobTest& t) {
         // Cancel turns true once any status starts with Adding. By then the drive was already
         // taken, so it must be released, and the job ends with kOk.
         t.reporter.cancel_when = [](const RecordingReporter& r) {
             return std::any_of(r.statuses.begin(), r.statuses.end(),
                                [](auto& s) { return s.rfind("Adding", 0) == 0; });
         };
     },
     kOk,
     Text("User Canceled!"),
     {"init:fake0", "acquire", "release"}},
    {"cancel during the write", [](BurnJobTest& t) { t.reporter.refuse_writing = true; },
     kErrCancelled, Text("IDiscFormat2Data->Write Failed! Error:0x80bb0008"), kGoodLog},
    {"file item that cannot be read",
     [](BurnJobTest& t) { std::filesystem::remove(t.dir / "in" / "a.txt"); },
     kErrSourceDamaged,
     [](BurnJobTest& t) {
         // The reason after the path is the system's text for a missing file.
         return "Cannot read \"" + t.Path("in/a.txt") + "\": No such file or directory";
     },
     {"init:fake0", "acquire", "release"}},
    {"folder item that vanished",
     [](BurnJobTest& t) { std::filesystem::remove_all(t.dir / "in" / "folder"); },
     MakeHResult(0xE830FF7C),
     Text("Failed IFsiDirectoryItem->AddTree(folder)!"),
     {"init:fake0", "acquire", "release"}},
    {"no address for the next session",
     [](BurnJobTest& t) {
         // With no start block, the log has eject but no burn, so here eject follows the request
         // even though nothing was written.
         t.Drive().start_block_fails = true;
         t.request.eject_when_finished = true;
     },
     kErrNoNextAddress,
     Text("no next address"),
     {"init:fake0", "acquire", "eject", "release"}},
    {"FIFO as a file item (a reader would wait for a writer for good)",
     [](BurnJobTest& t) {
         // The pipe has no writer. The expected result shows it is refused as not a regular file
         // instead of being read.
         ASSERT_EQ(mkfifo(t.Path("in/pipe").c_str(), 0600), 0);
         t.request.items.push_back(std::make_shared<CFileObject>(t.dir / "in" / "pipe"));
     },
     kErrSourceDamaged,
     [](BurnJobTest& t) { return "Cannot read \"" + t.Path("in/pipe") + "\": not a regular file"; },
     {"init:fake0", "acquire", "release"}},
    {"two items with one name",
     [](BurnJobTest& t) {
         // Both files would go to the image root under the name a.txt, so the second add fails and
         // the message names it.
         WriteFile(t.dir / "other" / "a.txt", "another alpha");
         t.request.items.push_back(std::make_shared<CFileObject>(t.dir / "other" / "a.txt"));
     },
     MakeHResult(0xE830FFBF),
     Text("Failed IFsiDirectoryItem->AddFile(a.txt)!"),
     {"init:fake0", "acquire", "release"}},
    {"file item shrinks before it is written",
     [](BurnJobTest& t) {
         AddFiller(t);
         // before_write runs after the image is built but before a.txt is read, so the write
         // completes with kGoodLog while the finish reports the changed file.
         t.Drive().before_write = [&t] { WriteFile(t.dir / "in" / "a.txt", "al"); };
     },
     kErrSourceDamaged,
     [](BurnJobTest& t) {
         return "Burn failed: \"" + t.Path("in/a.txt") +
                "\" changed while it was written. The disc does not hold this file intact.";
     },
     kGoodLog},
    {"folder file grows before it is written",
     [](BurnJobTest& t) {
         AddFiller(t);
         t.Drive().before_write = [&t] {
             // This is one byte more than the 100000 the file held when the folder was scanned.
             WriteFile(t.dir / "in" / "folder" / "sub" / "big.bin", std::string(100001, 'b'));
         };
     },
     kErrSourceDamaged,
     [](BurnJobTest& t) {
         return "Burn failed: \"" + t.Path("in/folder/sub/big.bin") +
                "\" changed while it was written. The disc does not hold this file intact.";
     },
     kGoodLog},
    {"folder file vanishes before it is written",
     [](BurnJobTest& t) {
         AddFiller(t);
         t.Drive().before_write = [&t] {
             std::filesystem::remove(t.dir / "in" / "folder" / "sub" / "big.bin");
         };
     },
     kErrSourceDamaged,
     [](BurnJobTest& t) {
         return "Burn failed: \"" + t.Path("in/folder/sub/big.bin") +
                "\" could not be read while it was written. The disc does not hold this file "
                "intact.";
     },
     kGoodLog},
    {"folder file replaced by a FIFO before it is written",
     [](BurnJobTest& t) {
         AddFiller(t);
         // A FIFO in place of the file would block a reader, so the expected message reports it as
         // unreadable instead of waiting.
         t.Drive().before_write = [&t] {
             const auto big = t.dir / "in" / "folder" / "sub" / "big.bin";
             std::filesystem::remove(big);
             ASSERT_EQ(mkfifo(big.c_str(), 0600), 0);
         };
     },
     kErrSourceDamaged,
     [](BurnJobTest& t) {
         return "Burn failed: \"" + t.Path("in/folder/sub/big.bin") +
                "\" could not be read while it was written. The disc does not hold this file "
                "intact.";
     },
     kGoodLog},
};

TEST(BurnJob, EveryPathReportsOnceAndReleasesWhatItAcquired) {
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        BurnJobTest t;
        s.setup(t);
        t.Run();

        ASSERT_EQ(t.reporter.finished.size(), 1u);
        EXPECT_EQ(t.reporter.finished[0].first, s.code);
        EXPECT_EQ(t.reporter.finished[0].second, s.text(t));
        EXPECT_EQ(t.layer.log, s.log);
        const auto& log = t.layer.log;
        // A drive counts as acquired only when acquire was logged once and the fake did not refuse
        // it. Only then must exactly one release appear, as the final entry.
        const bool acquired =
            std::count(log.begin(), log.end(), "acquire") == 1 && !(t.Drive().acquire_fails);
        EXPECT_EQ(std::count(log.begin(), log.end(), "release"), acquired ? 1 : 0);
        if (acquired) {
            EXPECT_EQ(log.back(), "release");
        }
        // Rows that never asked for eject must not eject, whatever went wrong.
        if (!t.request.eject_when_finished) {
            EXPECT_EQ(std::count(log.begin(), log.end(), "eject"), 0);
        }
    }
}

TEST(BurnJob, GoodBurnReportsItsStepsAndWritesTheItems) {
    BurnJobTest t;
    auto& reporter = t.reporter;
    auto& layer = t.layer;
    // close_media is set so the test can check that the layer received it.
    t.request.close_media = true;
    t.Run();
    EXPECT_EQ(reporter.statuses,
              (std::vector<std::string>{"Initializing Disc Recorder...", "Creating File System...",
                                        "Adding \"a.txt\" to file system...",
                                        "Adding \"folder\" to file system..."}));
    EXPECT_EQ(reporter.actions.front(), kActionValidatingMedia);
    EXPECT_EQ(reporter.actions.back(), kActionCompleted);
    EXPECT_TRUE(layer.close_media_seen);
    // An ISO 9660 image has 16 reserved blocks before its volume descriptors, so a real image is
    // larger than 16 blocks of 2048 bytes and is a whole number of blocks.
    EXPECT_GT(layer.image.size(), 16u * 2048u);
    EXPECT_EQ(layer.image.size() % 2048, 0u);
    EXPECT_NE(layer.image.find("bravo"), std::string::npos);
    EXPECT_NE(layer.image.find("charlie"), std::string::npos);
}

// What this user may not read in a folder stops the burn before anything is written, with the
// path that could not be read. Runs as an unprivileged user: root reads everything.
struct UnreadableCase {
    const char* name;
    const char* entry;  // below in/folder, made unreadable by `mode`
    std::filesystem::perms mode;
    const char* reported;  // below in/folder
};

// entry and reported can differ. When sub2 keeps only its read right, it can be listed but not
// entered, so the failure is met at d.txt inside it.
const UnreadableCase kUnreadable[] = {
    {"file", "sub/c.txt", std::filesystem::perms::none, "sub/c.txt"},
    {"subfolder", "sub", std::filesystem::perms::none, "sub"},
    {"subfolder that lists but cannot be entered", "sub2", std::filesystem::perms::owner_read,
     "sub2/d.txt"},
};

TEST(BurnJob, UnreadableEntryInAFolderIsReportedBeforeWriting) {
    testing::RunUnprivileged([] {
        for (const UnreadableCase& c : kUnreadable) {
            SCOPED_TRACE(c.name);
            BurnJobTest t;
            // sub2 is made for every case so that the third row has a folder that can be listed
            // and holds a file.
            WriteFile(t.dir / "in" / "folder" / "sub2" / "d.txt", "delta");
            std::filesystem::permissions(t.dir / "in" / "folder" / c.entry, c.mode);
            t.Run();
            // Full owner rights are put back after the run, since a folder without them cannot be
            // listed or emptied afterwards.
            std::filesystem::permissions(t.dir / "in" / "folder" / c.entry,
                                         std::filesystem::perms::owner_all);
            ASSERT_EQ(t.reporter.finished.size(), 1u);
            EXPECT_EQ(t.reporter.finished[0].first, MakeHResult(ISO_FILE_ACCESS_DENIED));
            EXPECT_EQ(t.reporter.finished[0].second,
                      "Cannot read \"" + t.Path(std::string("in/folder/") + c.reported) +
                          "\": Permission denied");
            // Nothing is burned: release follows acquire directly.
            EXPECT_EQ(t.layer.log, (std::vector<std::string>{"init:fake0", "acquire", "release"}));
        }
    });
}

TEST(BurnJob, ListEntriesWithoutObjectAreSkipped) {
    BurnJobTest t;
    auto& reporter = t.reporter;
    // A null entry goes first in the list. The job still handles the other items and reports
    // success with no text.
    t.request.items.insert(t.request.items.begin(), nullptr);
    t.Run();
    ASSERT_EQ(reporter.finished.size(), 1u);
    EXPECT_EQ(reporter.finished[0], std::make_pair(kOk, std::string()));
}

TEST(BurnJob, AppendedSessionIsBuiltForItsStartAddress) {
    BurnJobTest t;
    auto& reporter = t.reporter;
    auto& layer = t.layer;
    t.Drive().start_block = 5000;
    t.Run();
    ASSERT_EQ(reporter.finished.size(), 1u);
    EXPECT_EQ(reporter.finished[0].first, kOk);
    // Addresses in the session count from the start of the disc: the root folder, which follows
    // the volume descriptors, lies past the earlier sessions' 5000 blocks.
    ASSERT_GT(layer.image.size(), 17u * 2048u);
    // The primary volume descriptor sits at block 16 of the image, at byte 32768, and its bytes 1
    // to 5 hold the standard identifier CD001.
    const auto* pvd = reinterpret_cast<const unsigned char*>(layer.image.data()) + 16 * 2048;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(pvd) + 1, 5), "CD001");
    // The root directory record starts at byte 156 of the descriptor, and its bytes 2 to 5 hold
    // the root's first block in little-endian order.
    const unsigned char* root_record = pvd + 156;
    const std::uint32_t root_lba =
        root_record[2] | root_record[3] << 8 | root_record[4] << 16 | root_record[5] << 24;
    // With the session starting at block 5000, the root must lie past the 16 reserved blocks
    // counted from 5000 and before the end of this session's own blocks.
    EXPECT_GT(root_lba, 5000u + 16u);
    EXPECT_LT(root_lba, 5000u + layer.image.size() / 2048);
}

}  // namespace
}  // namespace vz
