// The libburn disc layer against file-backed (stdio:) drives: the device list, the recorder, the
// writer's texts, and small real writes read back.
#include "burner/disc_layer_libburn.h"

#include <glob.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "burner/burn_job.h"
#include "burner_test_support.h"
#include "platform/signals.h"
#include "recording_reporter.h"
#include "tests/support/unprivileged.h"

namespace vz {
namespace {

using testing::RecordingReporter;
using testing::TempDir;
using testing::WriteFile;

bool MachineHasOpticalDrives() {
    glob_t g{};
    const bool any = glob("/dev/sr*", 0, nullptr, &g) == 0 && g.gl_pathc > 0;
    globfree(&g);
    return any;
}

class StdioDriveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv(kStdioDrivesVariable,
               ((dir / "a.iso").string() + ":" + (dir / "b.iso").string()).c_str(), 1);
    }
    void TearDown() override { unsetenv(kStdioDrivesVariable); }
    std::string Id(const char* name) { return "stdio:" + (dir / name).string(); }

    TempDir dir;
};

TEST_F(StdioDriveTest, MasterListsTheNamedDrives) {
    CDiscMaster master;
    ASSERT_TRUE(master.Initialize()) << master.GetErrorText();
    std::vector<std::string> ids;
    for (int i = 0; i < master.GetDeviceCount(); ++i) ids.push_back(master.GetDeviceId(i));
    EXPECT_NE(std::find(ids.begin(), ids.end(), Id("a.iso")), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), Id("b.iso")), ids.end());

    EXPECT_EQ(master.GetDeviceId(99), "");
    EXPECT_EQ(master.GetErrorText(), "IDiscMaster2->get_Item(99) failed! - Error:0x80070057");
}

TEST(StdioDrives, NoDriveAndNoneNamedMeansNoWritableDevice) {
    if (MachineHasOpticalDrives()) GTEST_SKIP() << "this machine has an optical drive";
    unsetenv(kStdioDrivesVariable);
    CDiscMaster master;
    EXPECT_FALSE(master.Initialize());
    EXPECT_EQ(master.GetErrorText(), "There were no writable devices detected!");
    EXPECT_EQ(master.GetDeviceCount(), 0);
}

TEST_F(StdioDriveTest, RecorderDescribesThePseudoDrive) {
    CDiscRecorder recorder;
    ASSERT_TRUE(recorder.Initialize(Id("a.iso")));
    EXPECT_EQ(recorder.GetProductId(), "Disc image file");
    ASSERT_EQ(recorder.GetVolumePathCount(), 1);
    EXPECT_EQ(recorder.GetVolumePath(0), (dir / "a.iso").string());
    EXPECT_EQ(recorder.GetVolumePath(1), "");

    for (const std::string& bad :
         {"stdio:" + (dir / "no" / "such" / "x.iso").string(), "stdio:" + dir.path().string(),
          std::string("stdio:"), std::string("/dev/sr42")}) {
        CDiscRecorder other;
        EXPECT_FALSE(other.Initialize(bad)) << bad;
        EXPECT_EQ(other.GetLastResult(), kErrNoDevice) << bad;
    }
}

TEST_F(StdioDriveTest, ExclusiveAccessHasOneOwner) {
    CDiscRecorder first, second;
    ASSERT_TRUE(first.Initialize(Id("a.iso")));
    ASSERT_TRUE(second.Initialize(Id("a.iso")));

    for (const std::string& bad : {std::string(64, 'x'), std::string(), std::string("Burn/CD")}) {
        EXPECT_FALSE(first.AcquireExclusiveAccess(true, bad)) << bad;
        EXPECT_EQ(first.GetLastResult(), kErrInvalidArg);
    }
    EXPECT_FALSE(first.ReleaseExclusiveAccess()) << "nothing to release yet";

    ASSERT_TRUE(first.AcquireExclusiveAccess(true, "BurnCD"));
    EXPECT_FALSE(second.AcquireExclusiveAccess(true, "Other client"));
    EXPECT_EQ(second.GetLastResult(), kErrDriveBusy);
    EXPECT_EQ(second.GetExclusiveAccessOwner(), "BurnCD");
    EXPECT_FALSE(second.EjectMedia()) << "the owner decides";

    EXPECT_TRUE(first.ReleaseExclusiveAccess());
    EXPECT_EQ(second.GetExclusiveAccessOwner(), "");
    EXPECT_TRUE(second.AcquireExclusiveAccess(false, "Other client"));
    EXPECT_TRUE(second.EjectMedia());
    EXPECT_TRUE(second.ReleaseExclusiveAccess());
}

TEST_F(StdioDriveTest, WriterSetsUpWithItsTexts) {
    CDiscFormatData writer;
    EXPECT_FALSE(writer.Initialize(nullptr, "BurnCD"));
    EXPECT_EQ(writer.GetErrorText(), "Error - CDiscFormatData::Initialize - pDiscRecorder is NULL");

    CDiscRecorder recorder;
    ASSERT_TRUE(recorder.Initialize(Id("a.iso")));
    EXPECT_FALSE(writer.Initialize(&recorder, "Burn/CD"));
    EXPECT_EQ(writer.GetErrorText(), "IDiscFormat2Data->put_ClientName Failed - Error:0x80070057");

    ASSERT_TRUE(writer.Initialize(&recorder, "BurnCD")) << writer.GetErrorText();
    ASSERT_EQ(writer.GetSupportedMediaTypeCount(), 1);
    EXPECT_EQ(writer.GetSupportedMediaType(0), kMediaDisk);
    EXPECT_EQ(writer.GetSupportedMediaType(1), 0);
    EXPECT_EQ(writer.GetCurrentPhysicalMediaType(), kMediaDisk);
    std::uint32_t block = 99;
    EXPECT_TRUE(writer.GetImageStartBlock(&block));
    EXPECT_EQ(block, 0u);
    EXPECT_FALSE(writer.Burn(nullptr, [](int, const BurnProgressRecord&) { return true; }));
}

struct WriteCase {
    const char* name;
    bool close_media;
    bool eject;
};

class StdioWrite : public StdioDriveTest, public ::testing::WithParamInterface<WriteCase> {};

// "Close Media" off asks for an appendable disc; a file cannot stay open, so the write is made
// closed instead of refused.
TEST_P(StdioWrite, BurnsAnImageThatReadsBack) {
    WriteFile(dir / "src" / "movie.mp4", testing::Pattern("movie", 300000));
    WriteFile(dir / "src" / "tree" / "Песня.mp3", testing::Pattern("song", 5000));
    BurnRequest request;
    request.device_selected = true;
    request.recorder_id = Id("a.iso");
    request.volume_label = "MY_DISC";
    request.close_media = GetParam().close_media;
    request.eject_when_finished = GetParam().eject;
    request.items = {std::make_shared<CFileObject>(dir / "src" / "movie.mp4"),
                     std::make_shared<CDirObject>(dir / "src" / "tree")};
    RecordingReporter reporter;
    BurnJob(request, LibburnDiscLayer(), reporter).Run();

    ASSERT_EQ(reporter.finished.size(), 1u);
    EXPECT_EQ(reporter.finished[0], std::make_pair(kOk, std::string()));
    ASSERT_FALSE(reporter.actions.empty());
    EXPECT_EQ(reporter.actions.front(), kActionValidatingMedia);
    EXPECT_EQ(reporter.actions.back(), kActionCompleted);

    EXPECT_EQ(testing::VolumeId(dir / "a.iso"), "MY_DISC");
    ASSERT_TRUE(testing::ExtractImage(dir / "a.iso", dir / "back"));
    EXPECT_TRUE(testing::ReadFile(dir / "back" / "movie.mp4") ==
                testing::ReadFile(dir / "src" / "movie.mp4"));
    EXPECT_TRUE(testing::ReadFile(dir / "back" / "tree" / "Песня.mp3") ==
                testing::ReadFile(dir / "src" / "tree" / "Песня.mp3"));

    // The drive was given back: another recorder can take it.
    CDiscRecorder after;
    ASSERT_TRUE(after.Initialize(Id("a.iso")));
    EXPECT_TRUE(after.AcquireExclusiveAccess(false, "BurnCD"));
}

INSTANTIATE_TEST_SUITE_P(Modes, StdioWrite,
                         ::testing::Values(WriteCase{"closed", true, false},
                                           WriteCase{"left_open", false, false},
                                           WriteCase{"closed_and_ejected", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A small image written onto a file that held a large one leaves a file of the image's size.
TEST_F(StdioDriveTest, OversizedOldImageFileIsCutToTheNewImage) {
    const auto old_image = dir / "a.iso";
    WriteFile(old_image, "");
    std::filesystem::resize_file(old_image, 400u << 20);  // sparse: cheap to make
    {
        std::fstream tail(old_image, std::ios::in | std::ios::out | std::ios::binary);
        tail.seekp((400 << 20) - 8);
        tail << "OLD TAIL";
    }
    WriteFile(dir / "src" / "small.bin", testing::Pattern("small", 170000));

    BurnRequest request;
    request.device_selected = true;
    request.recorder_id = Id("a.iso");
    request.volume_label = "SMALL";
    request.close_media = true;
    request.items = {std::make_shared<CFileObject>(dir / "src" / "small.bin")};
    RecordingReporter reporter;
    BurnJob(request, LibburnDiscLayer(), reporter).Run();

    ASSERT_EQ(reporter.finished.size(), 1u);
    EXPECT_EQ(reporter.finished[0], std::make_pair(kOk, std::string()));
    const std::uint64_t blocks = testing::VolumeBlocks(old_image);
    ASSERT_GT(blocks, 0u);
    EXPECT_EQ(std::filesystem::file_size(old_image), blocks * 2048u);
    ASSERT_TRUE(testing::ExtractImage(old_image, dir / "back"));
    EXPECT_TRUE(testing::ReadFile(dir / "back" / "small.bin") ==
                testing::ReadFile(dir / "src" / "small.bin"));
}

TEST_F(StdioDriveTest, ImageLargerThanTheFreeSpaceIsNotWritten) {
    // A sparse file larger than the free space of the file system that holds the drive.
    const auto space = std::filesystem::space(dir.path());
    const auto big = dir / "src" / "huge.bin";
    WriteFile(big, "");
    std::filesystem::resize_file(big, space.available + (2ULL << 30));
    WriteFile(dir / "a.iso", "KEEP ME");

    BurnRequest request;
    request.device_selected = true;
    request.recorder_id = Id("a.iso");
    request.volume_label = "FULL";
    request.items = {std::make_shared<CFileObject>(big)};
    RecordingReporter reporter;
    BurnJob(request, LibburnDiscLayer(), reporter).Run();

    ASSERT_EQ(reporter.finished.size(), 1u);
    EXPECT_EQ(reporter.finished[0].first, kErrMediaTooSmall);
    EXPECT_EQ(reporter.finished[0].second.rfind("The files need ", 0), 0u)
        << reporter.finished[0].second;
    EXPECT_EQ(testing::ReadFile(dir / "a.iso"), "KEEP ME");
    EXPECT_EQ(std::count(reporter.actions.begin(), reporter.actions.end(), kActionWritingData), 0);
}

// The dialog keeps its items between burns: each burn reads what the item's path names when that
// burn runs, not the file it named at an earlier burn.
TEST_F(StdioDriveTest, EachBurnReadsWhatTheFileItemNamesThen) {
    const auto doc = dir / "src" / "doc.txt";
    WriteFile(doc, "first version");
    const auto item = std::make_shared<CFileObject>(doc);
    auto burn = [&] {
        BurnRequest request;
        request.device_selected = true;
        request.recorder_id = Id("a.iso");
        request.volume_label = "AGAIN";
        request.close_media = true;
        request.items = {item};
        RecordingReporter reporter;
        BurnJob(request, LibburnDiscLayer(), reporter).Run();
        return reporter.finished;
    };
    using Finished = std::vector<std::pair<HResult, std::string>>;
    ASSERT_EQ(burn(), (Finished{{kOk, ""}}));

    // Replaced the way an editor or `mv` does it: a new file renamed over the name.
    WriteFile(dir / "src" / "doc.txt.new", "second version, longer");
    std::filesystem::rename(dir / "src" / "doc.txt.new", doc);
    ASSERT_EQ(burn(), (Finished{{kOk, ""}}));
    ASSERT_TRUE(testing::ExtractImage(dir / "a.iso", dir / "back"));
    EXPECT_EQ(testing::ReadFile(dir / "back" / "doc.txt"), "second version, longer");

    // Gone: the burn says so instead of writing the file it once opened.
    std::filesystem::remove(doc);
    EXPECT_EQ(burn(), (Finished{{kErrSourceDamaged, "Cannot read \"" + doc.string() +
                                                        "\": No such file or directory"}}));
}

// Links inside an added folder are burned as what they lead to, folders included; a link back
// to a folder above it ("up", in "disc 1" and in "same disc") is left out: it would hold itself.
TEST_F(StdioDriveTest, LinksToFoldersInsideAFolderAreBurnedAsTheirFolders) {
    const auto root = dir / "src" / "album";
    WriteFile(root / "cover.jpg", testing::Pattern("cover", 3000));
    WriteFile(root / "disc 1" / "track.mp3", testing::Pattern("track", 5000));
    WriteFile(dir / "elsewhere" / "bonus" / "extra.mp3", testing::Pattern("extra", 7000));
    std::filesystem::create_directory_symlink(dir / "elsewhere", root / "more");
    std::filesystem::create_directory_symlink("disc 1", root / "same disc");
    std::filesystem::create_directory_symlink("..", root / "disc 1" / "up");
    std::filesystem::create_symlink("cover.jpg", root / "front.jpg");

    BurnRequest request;
    request.device_selected = true;
    request.recorder_id = Id("a.iso");
    request.volume_label = "LINKS";
    request.close_media = true;
    request.items = {std::make_shared<CDirObject>(root)};
    RecordingReporter reporter;
    BurnJob(request, LibburnDiscLayer(), reporter).Run();
    ASSERT_EQ(reporter.finished, (std::vector<std::pair<HResult, std::string>>{{kOk, ""}}));

    ASSERT_TRUE(testing::ExtractImage(dir / "a.iso", dir / "back"));
    const std::map<std::string, std::string> expected = {
        {"cover.jpg", testing::Pattern("cover", 3000)},
        {"front.jpg", testing::Pattern("cover", 3000)},
        {"disc 1/", ""},
        {"disc 1/track.mp3", testing::Pattern("track", 5000)},
        {"same disc/", ""},
        {"same disc/track.mp3", testing::Pattern("track", 5000)},
        {"more/", ""},
        {"more/bonus/", ""},
        {"more/bonus/extra.mp3", testing::Pattern("extra", 7000)},
    };
    const auto back = testing::TreeOf(dir / "back" / "album");
    std::vector<std::string> names;
    for (const auto& entry : back) names.push_back(entry.first);
    EXPECT_TRUE(back == expected) << ::testing::PrintToString(names);
}

// A drive's file that is also one of the sources (by name, as a hard link, inside a folder item or
// reached through a link in one) stops the burn before anything is written: the file keeps what
// it held.
struct SourceIsDriveCase {
    const char* name;
    const char* drive;  // below the test folder
    std::function<std::shared_ptr<CBaseObject>(const std::filesystem::path& dir)> item;
    const char* reported;  // the source named in the text, below the test folder
};

const SourceIsDriveCase kSourceIsDrive[] = {
    {"file item is the drive's file", "a.iso",
     [](const auto& dir) { return std::make_shared<CFileObject>(dir / "a.iso"); }, "a.iso"},
    {"file item is a hard link to it", "a.iso",
     [](const auto& dir) {
         std::filesystem::create_hard_link(dir / "a.iso", dir / "copy.iso");
         return std::make_shared<CFileObject>(dir / "copy.iso");
     },
     "copy.iso"},
    {"folder item holds it", "tree/sub/out.iso",
     [](const auto& dir) { return std::make_shared<CDirObject>(dir / "tree"); },
     "tree/sub/out.iso"},
    {"folder item holds a link to it", "a.iso",
     [](const auto& dir) {
         std::filesystem::create_symlink(dir / "a.iso", dir / "tree" / "image.iso");
         return std::make_shared<CDirObject>(dir / "tree");
     },
     "tree/image.iso"},
};

TEST(StdioDrives, DriveFileAmongTheSourcesIsRefusedBeforeWriting) {
    for (const SourceIsDriveCase& c : kSourceIsDrive) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / "tree" / "sub" / "notes.txt", "notes");
        WriteFile(dir / c.drive, "OLD IMAGE");
        BurnRequest request;
        request.device_selected = true;
        request.recorder_id = "stdio:" + (dir / c.drive).string();
        request.volume_label = "SELF";
        request.close_media = true;
        request.items = {c.item(dir.path())};
        RecordingReporter reporter;
        BurnJob(request, LibburnDiscLayer(), reporter).Run();

        EXPECT_EQ(reporter.finished,
                  (std::vector<std::pair<HResult, std::string>>{
                      {kErrSourceIsDrive, "Cannot burn \"" + (dir / c.reported).string() +
                                              "\": it is the file the drive writes to. The disc "
                                              "was not written."}}));
        EXPECT_TRUE(reporter.actions.empty());
        EXPECT_TRUE(testing::ReadFile(dir / c.drive) == "OLD IMAGE");
    }
}

// Two processes burning to one file-backed drive: while one writes, the other is told the drive
// is held and by whom, and the first one's image comes out whole.
TEST_F(StdioDriveTest, DriveHeldByABurnInAnotherProcessIsBusy) {
    for (int i = 0; i < 3; ++i)
        WriteFile(dir / "src" / ("clip" + std::to_string(i) + ".bin"),
                  testing::Pattern("clip" + std::to_string(i), 1 << 20));
    const auto ready = dir / "writing", go = dir / "go on";
    auto request_for = [&](const char* label) {
        BurnRequest request;
        request.device_selected = true;
        request.recorder_id = Id("a.iso");
        request.volume_label = label;
        request.close_media = true;
        for (int i = 0; i < 3; ++i)
            request.items.push_back(
                std::make_shared<CFileObject>(dir / "src" / ("clip" + std::to_string(i) + ".bin")));
        return request;
    };
    auto wait_for = [](const std::filesystem::path& file) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(file) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return std::filesystem::exists(file);
    };

    std::fflush(nullptr);
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
        // The first burner: in the middle of its write it waits for the second to try.
        RecordingReporter reporter;
        reporter.on_progress = [&](int action) {
            if (action != kActionWritingData || std::filesystem::exists(ready)) return;
            WriteFile(ready, "");
            wait_for(go);
        };
        BurnJob(request_for("FIRST"), LibburnDiscLayer(), reporter).Run();
        const bool good =
            reporter.finished == std::vector<std::pair<HResult, std::string>>{{kOk, ""}};
        _exit(good ? 0 : 1);
    }
    const bool first_writes = wait_for(ready);
    RecordingReporter second;
    if (first_writes) BurnJob(request_for("SECOND"), LibburnDiscLayer(), second).Run();
    WriteFile(go, "");
    int status = 0;
    ASSERT_EQ(waitpid(first, &status, 0), first);
    ASSERT_TRUE(first_writes);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the first burn failed";

    std::string own_name;
    std::getline(std::ifstream("/proc/self/comm"), own_name);  // the first has the same
    EXPECT_EQ(second.finished,
              (std::vector<std::pair<HResult, std::string>>{
                  {kErrDriveBusy, "Failed: " + own_name + " is exclusive owner"}}));
    EXPECT_TRUE(second.actions.empty());
    EXPECT_EQ(testing::VolumeId(dir / "a.iso"), "FIRST");
    ASSERT_TRUE(testing::ExtractImage(dir / "a.iso", dir / "back"));
    EXPECT_TRUE(testing::TreeOf(dir / "back") == testing::TreeOf(dir / "src"));
}

// A write that fails part way says why, and that the drive's file holds only part of the image:
// here the file system fills up once the write has begun (a 4 MiB tmpfs, mounted in a mount
// namespace of the burn's own thread, which the writer's threads share).
TEST(StdioDrives, WriteOntoAFullDiskSaysWhyAndThatTheFileIsPartial) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    TempDir dir;
    WriteFile(dir / "src" / "clip.bin", testing::Pattern("clip", 3u << 20));
    const auto disk = dir / "disk";
    std::filesystem::create_directories(disk);
    const auto drive = disk / "out.iso";
    RecordingReporter reporter;
    std::string skip;
    std::thread inside([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) {
            skip = "no private mount namespace here";
            return;
        }
        // Past the check for free space, before the first block: all but 1 MiB is taken.
        reporter.on_progress = [&](int action) {
            if (action != kActionInitializingHardware) return;
            const auto free = std::filesystem::space(disk).available;
            WriteFile(disk / "filler", std::string(free - (1u << 20), 'f'));
        };
        BurnRequest request;
        request.device_selected = true;
        request.recorder_id = "stdio:" + drive.string();
        request.volume_label = "FULL";
        request.close_media = true;
        request.items = {std::make_shared<CFileObject>(dir / "src" / "clip.bin")};
        BurnJob(request, LibburnDiscLayer(), reporter).Run();
        ::umount2(disk.c_str(), MNT_DETACH);
    });
    inside.join();
    if (!skip.empty()) GTEST_SKIP() << skip;

    EXPECT_EQ(reporter.finished, (std::vector<std::pair<HResult, std::string>>{
                                     {kErrWriteFailed,
                                      "IDiscFormat2Data->Write Failed! Error:0x80bb0009: No space "
                                      "left on device. \"" +
                                          drive.string() + "\" holds only part of the image."}}));
}

// A drive's file this user may not write, or may not make in its folder: the write fails with
// the reason, and an existing file keeps what it held. Runs as an unprivileged user.
TEST(StdioDrives, ReadOnlyDriveFileSaysWhy) {
    testing::RunUnprivileged([] {
        TempDir dir;
        WriteFile(dir / "src" / "clip.bin", testing::Pattern("clip", 100000));
        WriteFile(dir / "old.iso", "OLD IMAGE");
        std::filesystem::permissions(dir / "old.iso", std::filesystem::perms::owner_read);
        std::filesystem::create_directories(dir / "locked");
        std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_read |
                                                         std::filesystem::perms::owner_exec);
        for (const auto& drive : {dir / "old.iso", dir / "locked" / "new.iso"}) {
            SCOPED_TRACE(drive.string());
            BurnRequest request;
            request.device_selected = true;
            request.recorder_id = "stdio:" + drive.string();
            request.volume_label = "READ_ONLY";
            request.close_media = true;
            request.items = {std::make_shared<CFileObject>(dir / "src" / "clip.bin")};
            RecordingReporter reporter;
            BurnJob(request, LibburnDiscLayer(), reporter).Run();
            EXPECT_EQ(
                reporter.finished,
                (std::vector<std::pair<HResult, std::string>>{
                    {kErrWriteFailed,
                     "IDiscFormat2Data->Write Failed! Error:0x80bb0009: Permission denied."}}));
        }
        EXPECT_EQ(testing::ReadFile(dir / "old.iso"), "OLD IMAGE");
        EXPECT_FALSE(std::filesystem::exists(dir / "locked" / "new.iso"));
        std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all);
    });
}

// An image larger than the process may write (RLIMIT_FSIZE): Burner ignores SIGXFSZ at start, so
// the write fails with the reason instead of the signal ending the program mid-burn.
TEST(StdioDrives, ImagePastTheFileSizeLimitFailsWithTheReason) {
    TempDir dir;
    WriteFile(dir / "src" / "clip.bin", testing::Pattern("clip", 3u << 20));
    const auto drive = dir / "out.iso";
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(report[0]);
        ::signal(SIGXFSZ, SIG_DFL);
        IgnoreFileSizeSignal();  // Burner's own start step
        const struct rlimit limit { 1u << 20, 1u << 20 };
        ::setrlimit(RLIMIT_FSIZE, &limit);
        BurnRequest request;
        request.device_selected = true;
        request.recorder_id = "stdio:" + drive.string();
        request.volume_label = "LIMIT";
        request.close_media = true;
        request.items = {std::make_shared<CFileObject>(dir / "src" / "clip.bin")};
        RecordingReporter reporter;
        BurnJob(request, LibburnDiscLayer(), reporter).Run();
        std::string said;
        for (const auto& [code, text] : reporter.finished) said += text;
        [[maybe_unused]] auto w = ::write(report[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string said;
    char buf[512];
    for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) said.append(buf, n);
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(said, "IDiscFormat2Data->Write Failed! Error:0x80bb0009: File too large. \"" +
                        drive.string() + "\" holds only part of the image.");
}

// The image is taken from libisofs in large pieces: a file's last chunk of every size from 1 to
// 2047 bytes, and images that end just before, on and just after the boundary of a piece, come
// back whole.
TEST_F(StdioDriveTest, ImagesOfEverySizeReadBackWhole) {
    int round = 0;
    std::filesystem::path back;  // where the last image was unpacked
    auto burn = [&](std::vector<std::shared_ptr<CBaseObject>> items) {
        std::filesystem::remove(dir / "a.iso");
        BurnRequest request;
        request.device_selected = true;
        request.recorder_id = Id("a.iso");
        request.volume_label = "TAILS";
        request.close_media = true;
        request.items = std::move(items);
        RecordingReporter reporter;
        BurnJob(request, LibburnDiscLayer(), reporter).Run();
        EXPECT_EQ(reporter.finished, (std::vector<std::pair<HResult, std::string>>{{kOk, ""}}));
        EXPECT_EQ(std::filesystem::file_size(dir / "a.iso"),
                  testing::VolumeBlocks(dir / "a.iso") * 2048u);
        back = dir / ("back" + std::to_string(++round));
        return testing::ExtractImage(dir / "a.iso", back);
    };

    // Files of 1 to 2047 bytes, and of a block more.
    for (std::size_t size = 1; size < 2048; ++size)
        WriteFile(dir / "tails" / (std::to_string(size) + ".bin"),
                  testing::Pattern("tail" + std::to_string(size), size + (size % 2 ? 2048 : 0)));
    ASSERT_TRUE(burn({std::make_shared<CDirObject>(dir / "tails")}));
    EXPECT_TRUE(testing::TreeOf(back / "tails") == testing::TreeOf(dir / "tails"));

    // One file, sized so that the image ends around 1 MiB and 2 MiB (the pieces' boundaries).
    WriteFile(dir / "one" / "clip.bin", "x");
    ASSERT_TRUE(burn({std::make_shared<CFileObject>(dir / "one" / "clip.bin")}));
    const std::uint64_t overhead = testing::VolumeBlocks(dir / "a.iso") - 1;  // blocks
    for (const std::uint64_t blocks : {511u, 512u, 513u, 1023u, 1024u, 1025u}) {
        for (const std::size_t last : {1u, 1000u, 2047u}) {
            SCOPED_TRACE(std::to_string(blocks) + " blocks, last chunk " + std::to_string(last));
            const std::size_t size = (blocks - overhead - 1) * 2048 + last;
            const std::string content = testing::Pattern("piece" + std::to_string(size), size);
            WriteFile(dir / "one" / "clip.bin", content);
            ASSERT_TRUE(burn({std::make_shared<CFileObject>(dir / "one" / "clip.bin")}));
            EXPECT_EQ(testing::VolumeBlocks(dir / "a.iso"), blocks);
            EXPECT_TRUE(testing::ReadFile(back / "clip.bin") == content);
        }
    }
}

}  // namespace
}  // namespace vz
