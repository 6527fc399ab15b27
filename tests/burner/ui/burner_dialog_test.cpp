// The burner dialog under Xvfb: device and media choice, capacity meter, list editing, burns
// through a fake disc layer and through libburn to a file-backed drive, closing during a burn.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <atomic>
#include <cstdlib>
#include <optional>

#include "../burner_test_support.h"
#include "../fake_disc_layer.h"
#include "burner/disc_layer_libburn.h"
#include "burner/ui/CBurnCDDlg.h"
#include "burner/ui/CFileListBox.h"
#include "burner/ui/CapacityMeter.h"
#include "tests/support/ui/wx_test_env.h"

namespace vz {
namespace {

using testing::FakeDiscLayer;
using testing::FakeDrive;
using testing::TempDir;
using testing::WriteFile;
using testing_support::RunUntil;

// The dialog reports from its workers through the main-thread poster, as in the program.
class PostsEnvironment : public ::testing::Environment {
  public:
    // gtest calls SetUp before the first test of the run and TearDown after the last, so a single
    // poster serves every test in this binary, the end-to-end test included.
    void SetUp() override { posts_.emplace(); }
    void TearDown() override { posts_.reset(); }

  private:
    // Held in an optional so the poster is built in SetUp and destroyed in TearDown, not during
    // static initialization or exit.
    std::optional<testing_support::PostsThroughWx> posts_;
};
// gtest takes ownership of the environment; the constant only makes the registration run during
// static initialization, before the tests start.
const auto* const kPosts = ::testing::AddGlobalTestEnvironment(new PostsEnvironment);

// wxDynamicCast yields null when no window has the id or it is of another type; callers
// dereference the result unchecked, so a wrong id or type crashes the test instead of failing an
// assertion.
template <typename T>
T* Control(wxWindow* dialog, int id) {
    return wxDynamicCast(dialog->FindWindow(id), T);
}

// The id must name an existing window, since FindWindow's result is dereferenced directly.
wxString Label(wxWindow* dialog, int id) { return dialog->FindWindow(id)->GetLabel(); }

// The device list shows a drive as "<volume path> [<product>]", so a drive made here with id "cd"
// appears as "/dev/cd [Model cd]", the format the device test checks.
FakeDrive Drive(const std::string& id, std::vector<int> types) {
    FakeDrive d;
    d.id = id;
    d.volume_paths = {"/dev/" + id};
    d.product = "Model " + id;
    d.media_types = std::move(types);
    return d;
}

// A dialog over a fake layer; message boxes are recorded and answered from a script.
class DialogTest : public ::testing::Test {
  protected:
    // The message box hook is set before OnInitDialog because initialization itself may show boxes
    // (no writable device, a recorder failing to open). Each text is kept as UTF-8 and answered
    // with the next scripted answer, or wxOK once the script is empty.
    void Open() {
        dialog = new CBurnCDDlg(nullptr, layer);
        dialog->m_messageBox = [this](const wxString& text, long) {
            boxes.push_back(text.ToStdString(wxConvUTF8));
            return answers.empty() ? wxOK : Next();
        };
        initialized = dialog->OnInitDialog();
        dialog->Show();
    }
    // Pops the front answer; the hook calls it only when answers is not empty.
    int Next() {
        const int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
    // Destroy only schedules deletion, so events are pumped for up to 200 ms until wx holds
    // nothing pending, then one more pass flushes what is left. Tests that saw the dialog delete
    // itself set dialog to null to skip this.
    void TearDown() override {
        if (dialog) {
            dialog->Destroy();
            RunUntil([] { return !wxTheApp->IsScheduledForDestruction(nullptr); },
                     std::chrono::milliseconds(200));
        }
        RunUntil([] { return true; });
    }
    // A programmatic SetSelection on a wxChoice sends no change event, so the handler is called
    // directly.
    void SelectDevice(int index) {
        Control<wxChoice>(dialog, CBurnCDDlg::IDC_DEVICE)->SetSelection(index);
        dialog->OnDeviceChanged();
    }
    std::vector<std::string> MediaEntries() {
        std::vector<std::string> entries;
        auto* choice = Control<wxChoice>(dialog, CBurnCDDlg::IDC_MEDIA_SIZE);
        for (unsigned i = 0; i < choice->GetCount(); ++i)
            entries.push_back(choice->GetString(i).ToStdString());
        return entries;
    }
    std::string SelectedMedia() {
        return Control<wxChoice>(dialog, CBurnCDDlg::IDC_MEDIA_SIZE)
            ->GetStringSelection()
            .ToStdString();
    }
    // During a burn this button reads "Cancel" and stays enabled, so true here does not mean a
    // burn can start.
    bool BurnEnabled() { return dialog->FindWindow(CBurnCDDlg::IDC_BURN)->IsEnabled(); }

    TempDir dir;
    // Tests edit drives before Open and clear or read layer.log after it, expecting the log to
    // record the dialog's burns.
    FakeDiscLayer layer;
    CBurnCDDlg* dialog = nullptr;
    bool initialized = false;
    // Every message box text in the order shown; answers is the script those boxes consume front
    // first.
    std::vector<std::string> boxes;
    std::vector<int> answers;
};

// The list is sorted by display text, giving broken, cd, dl, dvd at indexes 0 to 3; the
// SelectDevice calls below use these indexes.
TEST_F(DialogTest, DevicesOfferTheirMediaSizes) {
    layer.drives = {Drive("cd", {kMediaCdR, kMediaCdRw}),
                    Drive("dvd", {kMediaCdR, kMediaDvdPlusR, kMediaDvdDashRw}),
                    Drive("dl", {kMediaCdRw, kMediaDvdPlusRw, kMediaDvdPlusRDualLayer}),
                    Drive("broken", {kMediaCdR})};
    // The broken drive fails when formats are queried: selecting it must clear the previous
    // device's sizes and labels without showing any box.
    layer.drives[3].format_init_fails = true;
    Open();
    ASSERT_TRUE(initialized);
    auto* devices = Control<wxChoice>(dialog, CBurnCDDlg::IDC_DEVICE);
    ASSERT_EQ(devices->GetCount(), 4u);
    // The list is sorted; each entry names its volume paths and product.
    EXPECT_EQ(devices->GetString(0), "/dev/broken [Model broken]");
    EXPECT_EQ(devices->GetString(1), "/dev/cd [Model cd]");
    EXPECT_EQ(devices->GetSelection(), 0);

    // dl offers a CD, a DVD and a dual-layer size; the DVD size is expected as the default, not
    // the first entry.
    SelectDevice(2);  // dl
    EXPECT_EQ(Label(dialog, CBurnCDDlg::IDC_SUPPORTED_MEDIA), "CD-RW, DVD+RW, DVD+R Dual Layer");
    EXPECT_EQ(MediaEntries(), (std::vector<std::string>{"700MB CD Media", "4.7GB DVD Media",
                                                        "8.5GB Dual-Layer DVD"}));
    EXPECT_EQ(SelectedMedia(), "4.7GB DVD Media");
    EXPECT_EQ(Label(dialog, CBurnCDDlg::IDC_MAX_SIZE), "4.7GB");

    SelectDevice(3);  // dvd: CD and DVD, no dual layer
    EXPECT_EQ(MediaEntries(), (std::vector<std::string>{"700MB CD Media", "4.7GB DVD Media"}));
    EXPECT_EQ(SelectedMedia(), "4.7GB DVD Media");

    // With a single size the selection is expected at index 0, never -1.
    SelectDevice(1);  // cd only: its one size is chosen, not nothing
    EXPECT_EQ(MediaEntries(), (std::vector<std::string>{"700MB CD Media"}));
    EXPECT_EQ(SelectedMedia(), "700MB CD Media");
    EXPECT_EQ(dialog->MediaSizeIndex(), 0);
    EXPECT_EQ(Label(dialog, CBurnCDDlg::IDC_MAX_SIZE), "700MB");

    SelectDevice(0);  // broken: nothing of the previous device stays
    EXPECT_TRUE(MediaEntries().empty());
    EXPECT_EQ(dialog->MediaSizeIndex(), -1);
    EXPECT_EQ(Label(dialog, CBurnCDDlg::IDC_MAX_SIZE), "");
    EXPECT_EQ(Label(dialog, CBurnCDDlg::IDC_SUPPORTED_MEDIA), "");
    EXPECT_TRUE(boxes.empty());
}

// On the 700MB CD, 350,000,000 bytes is expected to read 50; adding 450,000,000 makes 800,000,000,
// past capacity, so the meter is expected to stop at 100 and show an error, while Burn stays
// enabled.
TEST_F(DialogTest, CapacityMeterFillsAndTurnsRedButBurnStaysEnabled) {
    layer.drives = {Drive("cd", {kMediaCdR})};
    Open();
    EXPECT_FALSE(BurnEnabled()) << "nothing to burn yet";
    // Sparse files: sizes without the disk space.
    for (const auto& [name, size] : {std::pair{"a.bin", 350000000ull}, {"b.bin", 450000000ull}}) {
        WriteFile(dir / name, "");
        // resize_file extends the empty file without writing data, so the sizes cost no disk
        // space.
        std::filesystem::resize_file(dir / name, size);
    }
    dialog->AddFilePath(dir / "a.bin");
    EXPECT_EQ(dialog->Capacity()->GetValue(), 50);
    EXPECT_FALSE(dialog->Capacity()->IsError());
    EXPECT_TRUE(BurnEnabled());
    dialog->AddFilePath(dir / "b.bin");
    EXPECT_EQ(dialog->Capacity()->GetValue(), 100);
    EXPECT_TRUE(dialog->Capacity()->IsError());
    EXPECT_TRUE(BurnEnabled());
}

TEST_F(DialogTest, ListIsSortedAndRemovingAsksFirst) {
    layer.drives = {Drive("dvd", {kMediaDvdPlusR})};
    Open();
    for (const char* name : {"zeta.mp4", "Alpha.mp4", "beta.mp4"}) {
        WriteFile(dir / name, "x");
        dialog->AddFilePath(dir / name);
    }
    CFileListBox* list = dialog->FileList();
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(list->GetObject(0)->GetDisplayName(), "Alpha.mp4");
    EXPECT_EQ(list->GetObject(2)->GetDisplayName(), "zeta.mp4");
    EXPECT_FALSE(dialog->FindWindow(CBurnCDDlg::IDC_REMOVE_FILES)->IsEnabled());

    // SetSelection sends no event, so the selection handler is called by hand to enable Remove;
    // index 1 is beta.mp4 after sorting.
    list->SetSelection(1);
    dialog->OnFileListSelChange();
    EXPECT_TRUE(dialog->FindWindow(CBurnCDDlg::IDC_REMOVE_FILES)->IsEnabled());
    // Answering No must leave all three entries in place.
    answers = {wxNO};
    dialog->OnRemoveFiles();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Are you sure you want to remove \"beta.mp4\"?");
    EXPECT_EQ(list->GetCount(), 3);

    // Each pass removes the first entry with Yes, taking the count from 3 down to 0.
    for (int left = 3; left > 0; --left) {
        list->SetSelection(0);
        answers = {wxYES};
        dialog->OnRemoveFiles();
        EXPECT_EQ(list->GetCount(), left - 1);
    }
    EXPECT_FALSE(BurnEnabled()) << "the last entry is gone";
    EXPECT_EQ(dialog->Capacity()->GetValue(), 0);
}

// A FIFO, a socket or a device would hold the burn up for good: only regular files (and links to
// them) enter the list.
TEST_F(DialogTest, OnlyRegularFilesAreAdded) {
    layer.drives = {Drive("dvd", {kMediaDvdPlusR})};
    Open();
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    WriteFile(dir / "clip.mp4", "video");
    std::filesystem::create_symlink(dir / "clip.mp4", dir / "link.mp4");
    // The FIFO is refused, while the symlink to a regular file is accepted and listed under the
    // link's own name.
    for (const char* name : {"pipe", "clip.mp4", "link.mp4"}) dialog->AddFilePath(dir / name);
    // A character device is refused like the FIFO; the boxes come in the order the paths were
    // added.
    dialog->AddFilePath("/dev/null");
    EXPECT_EQ(boxes,
              (std::vector<std::string>{
                  "\"" + (dir / "pipe").string() + "\" is not a regular file and cannot be burned.",
                  "\"/dev/null\" is not a regular file and cannot be burned."}));
    ASSERT_EQ(dialog->FileList()->GetCount(), 2);
    EXPECT_EQ(dialog->FileList()->GetObject(0)->GetDisplayName(), "clip.mp4");
    EXPECT_EQ(dialog->FileList()->GetObject(1)->GetDisplayName(), "link.mp4");
}

// A failure text longer than the status line wraps onto as many lines as it needs, all of them
// on show, instead of being cut at the line's edge.
TEST_F(DialogTest, LongFailureTextWrapsAndShowsWhole) {
    layer.drives = {Drive("dvd", {kMediaDvdPlusR})};
    Open();
    std::string deep = "/tmp";
    // Five 48-character components after "/tmp" make a 249-character path, so the text is 282
    // characters long, far wider than the status line.
    for (int i = 0; i < 5; ++i) deep += "/" + std::string(48, static_cast<char>('a' + i));
    const std::string text = "Cannot read \"" + deep + "\": Permission denied";
    // The status is expected to end with " - Error:" and the code in hex.
    dialog->OnBurnFinished(MakeHResult(0xE830FF7E), text);
    auto* status = dialog->FindWindow(CBurnCDDlg::IDC_STATUS);
    // The line wraps at once; the dialog's layout follows through size events.
    ASSERT_TRUE(RunUntil([&] {
        const int lines = static_cast<int>(wxSplit(status->GetLabel(), '\n', '\0').size());
        return lines > 1 && status->GetSize().y >= lines * status->GetCharHeight();
    }));

    const std::string whole = text + " - Error:0xE830FF7E";
    EXPECT_EQ(dialog->StatusText(), whole);
    const wxString shown = status->GetLabel();
    wxArrayString lines = wxSplit(shown, '\n', '\0');
    EXPECT_GT(lines.size(), 1u);
    std::string joined;
    for (const wxString& line : lines) {
        EXPECT_LE(status->GetTextExtent(line).x, status->GetClientSize().x) << line;
        joined += line.ToStdString(wxConvUTF8);
    }
    // Spaces are removed on both sides because a wrap may replace a space with a line break.
    std::string without_spaces = whole;
    std::erase(without_spaces, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, without_spaces) << "every character is on show";
    EXPECT_GE(status->GetSize().y, static_cast<int>(lines.size()) * status->GetCharHeight());
    // The lines lie inside the dialog, above the progress bar.
    const wxRect progress = dialog->FindWindow(CBurnCDDlg::IDC_PROGRESS)->GetRect();
    EXPECT_LE(status->GetRect().GetBottom(), progress.GetTop());
    EXPECT_LE(progress.GetBottom(), dialog->GetClientSize().y);

    // A short text afterwards is one line again.
    dialog->OnBurnStatus("Creating File System...");
    EXPECT_TRUE(RunUntil([&] { return status->GetLabel() == "Creating File System..."; }));
}

// AddFolderPath returns before the folder has been read; Burn stays disabled until the scan ends.
TEST_F(DialogTest, FolderIsScannedOffTheMainThread) {
    layer.drives = {Drive("dvd", {kMediaDvdPlusR})};
    Open();
    WriteFile(dir / "album" / "one.mp3", std::string(3000, 'x'));
    WriteFile(dir / "album" / "disc 2" / "two.mp3", std::string(5000, 'y'));
    dialog->AddFolderPath(dir / "album");
    EXPECT_FALSE(BurnEnabled()) << "while the folder is read";
    ASSERT_TRUE(RunUntil([&] { return !dialog->IsScanning(); }));
    ASSERT_EQ(dialog->FileList()->GetCount(), 1);
    EXPECT_EQ(dialog->FileList()->GetObject(0)->GetDisplayName(), "album");
    // 3000 bytes rounded up to 2048-byte blocks is 4096 and 5000 is 6144, which gives the expected
    // sum.
    EXPECT_EQ(dialog->FileList()->GetObject(0)->GetSizeOnDisc(), 4096u + 6144u);
    EXPECT_TRUE(BurnEnabled());
}

TEST_F(DialogTest, BurnRunsAndTheDialogCanBurnAgain) {
    layer.drives = {Drive("dvd", {kMediaDvdPlusR})};
    layer.drives[0].id = "dvd";
    Open();
    WriteFile(dir / "clip.mp4", "video");
    dialog->AddFilePath(dir / "clip.mp4");
    // Eject is checked so that each round's log includes "eject" between "burn" and "release".
    Control<wxCheckBox>(dialog, CBurnCDDlg::IDC_EJECT)->SetValue(true);
    // Two rounds show that a finished burn returns the dialog to a state in which it can burn
    // again.
    for (int round = 0; round < 2; ++round) {
        layer.log.clear();
        dialog->OnBurn();
        EXPECT_TRUE(dialog->IsBurning());
        EXPECT_EQ(Label(dialog, CBurnCDDlg::IDC_BURN), "Cancel");
        EXPECT_FALSE(dialog->FindWindow(CBurnCDDlg::IDC_DEVICE)->IsEnabled());
        EXPECT_TRUE(BurnEnabled());
        ASSERT_TRUE(RunUntil([&] { return !dialog->IsBurning(); }));
        EXPECT_EQ(dialog->StatusText(), "Burn completed successfully!");
        EXPECT_EQ(Label(dialog, CBurnCDDlg::IDC_BURN), "Burn");
        EXPECT_TRUE(dialog->FindWindow(CBurnCDDlg::IDC_DEVICE)->IsEnabled());
        EXPECT_EQ(layer.log,
                  (std::vector<std::string>{"init:dvd", "acquire", "burn", "eject", "release"}));
    }
}

TEST_F(DialogTest, CancelWhileTheWriterWorks) {
    layer.drives = {Drive("dvd", {kMediaDvdPlusR})};
    std::atomic<bool> writing{false};
    // Runs on the burn thread and holds the write until the dialog reports a cancel, so the cancel
    // always arrives while the writer is busy.
    layer.drives[0].before_write = [&] {
        writing = true;
        while (!dialog->IsCancelRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    Open();
    WriteFile(dir / "clip.mp4", "video");
    dialog->AddFilePath(dir / "clip.mp4");
    dialog->OnBurn();
    ASSERT_TRUE(RunUntil([&] { return writing.load(); }));
    // The second press hits the same button, which now cancels.
    dialog->OnBurn();  // the button reads "Cancel" now
    ASSERT_TRUE(RunUntil([&] { return !dialog->IsBurning(); }));
    EXPECT_EQ(dialog->StatusText(), "IDiscFormat2Data->Write Failed! Error:0x80bb0008");
    // The drive is released even after a cancelled write.
    EXPECT_EQ(layer.log.back(), "release");
}

// Closing is expected to request a cancel but keep the dialog alive until the burn thread ends;
// only then does the dialog delete itself.
TEST_F(DialogTest, ClosingDuringABurnCancelsItAndClosesWhenItEnds) {
    layer.drives = {Drive("dvd", {kMediaDvdPlusR})};
    std::atomic<bool> writing{false};
    std::atomic<bool> cancel_seen{false};
    layer.drives[0].before_write = [&] {
        writing = true;
        while (!dialog->IsCancelRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        cancel_seen = true;
    };
    Open();
    // What the cancelled write left is said while the window is still there.
    std::vector<bool> shown_then;
    // Replaces Open's hook to also record whether the dialog was still shown when the failure box
    // appeared.
    dialog->m_messageBox = [&](const wxString& text, long) {
        boxes.push_back(text.ToStdString(wxConvUTF8));
        shown_then.push_back(dialog->IsShown());
        return wxOK;
    };
    WriteFile(dir / "clip.mp4", "video");
    dialog->AddFilePath(dir / "clip.mp4");
    dialog->OnBurn();
    ASSERT_TRUE(RunUntil([&] { return writing.load(); }));
    wxWeakRef<CBurnCDDlg> ref(dialog);
    dialog->Close();
    EXPECT_TRUE(ref) << "stays until the burn has ended";
    ASSERT_TRUE(RunUntil([&] { return !ref; }));
    // The dialog has deleted itself; clearing the pointer keeps TearDown from destroying it again.
    dialog = nullptr;
    EXPECT_TRUE(cancel_seen);
    EXPECT_EQ(layer.log.back(), "release");
    EXPECT_EQ(boxes,
              (std::vector<std::string>{"IDiscFormat2Data->Write Failed! Error:0x80bb0008"}));
    EXPECT_EQ(shown_then, (std::vector<bool>{true}));
}

// No drives at all: initialization is expected to fail after one explanatory box.
TEST_F(DialogTest, NoWritableDeviceShowsWhyAndEnds) {
    Open();
    EXPECT_FALSE(initialized);
    EXPECT_EQ(boxes, (std::vector<std::string>{"There were no writable devices detected!"}));
}

TEST_F(DialogTest, OnlyDeviceFailingToOpenIsReportedAndLeftOut) {
    layer.drives = {Drive("bad", {kMediaCdR})};
    // The only drive fails to open; initialization still succeeds, but the drive is left out of
    // the list and reported in a box naming its id.
    layer.drives[0].recorder_init_fails = true;
    Open();
    EXPECT_TRUE(initialized);
    EXPECT_EQ(Control<wxChoice>(dialog, CBurnCDDlg::IDC_DEVICE)->GetCount(), 0u);
    EXPECT_EQ(boxes,
              (std::vector<std::string>{
                  "Failed to initialize recorder - Error:0x80bb0002\n\nRecorder Unique ID:bad"}));
    // A burn without a device reports it.
    WriteFile(dir / "clip.mp4", "video");
    dialog->AddFilePath(dir / "clip.mp4");
    // With no device selected the burn is expected to end at once with a status saying so.
    dialog->OnBurn();
    ASSERT_TRUE(RunUntil([&] { return !dialog->IsBurning(); }));
    EXPECT_EQ(dialog->StatusText(), "Error: No Device Selected");
}

// The whole way, as a user would: a file-backed drive named in the environment, a file and a
// folder added, the label typed, Burn pressed, the image read back.
TEST(BurnerDialogEndToEnd, BurnsToAFileBackedDrive) {
    TempDir dir;
    const auto disc = dir / "disc.iso";
    // Must be set before the dialog is built, so that LibburnDiscLayer offers this path as a
    // drive, listed as "<path> [Disc image file]".
    setenv(kStdioDrivesVariable, disc.c_str(), 1);
    WriteFile(dir / "src" / "Фильм.mp4", testing::Pattern("film", 250000));
    WriteFile(dir / "src" / "Photos" / "one.jpg", testing::Pattern("one", 40000));
    WriteFile(dir / "src" / "Photos" / "2024" / "two.jpg", testing::Pattern("two", 9000));

    auto* dialog = new CBurnCDDlg(nullptr, LibburnDiscLayer());
    std::vector<std::string> boxes;
    dialog->m_messageBox = [&](const wxString& text, long) {
        boxes.push_back(text.ToStdString(wxConvUTF8));
        return wxOK;
    };
    ASSERT_TRUE(dialog->OnInitDialog());
    dialog->Show();
    auto* devices = Control<wxChoice>(dialog, CBurnCDDlg::IDC_DEVICE);
    const int entry =
        devices->FindString(wxString::FromUTF8((disc.string() + " [Disc image file]").c_str()));
    ASSERT_NE(entry, wxNOT_FOUND);
    devices->SetSelection(entry);
    dialog->OnDeviceChanged();
    EXPECT_EQ(Label(dialog, CBurnCDDlg::IDC_SUPPORTED_MEDIA), "random-access writes");

    dialog->AddFilePath(dir / "src" / "Фильм.mp4");
    dialog->AddFolderPath(dir / "src" / "Photos");
    ASSERT_TRUE(RunUntil([&] { return !dialog->IsScanning(); }));
    Control<wxTextCtrl>(dialog, CBurnCDDlg::IDC_VOLUME_LABEL)->SetValue("HOLIDAY");
    dialog->OnBurn();
    // A real libburn write gets up to 60 seconds.
    ASSERT_TRUE(RunUntil([&] { return !dialog->IsBurning(); }, std::chrono::seconds(60)));
    EXPECT_EQ(dialog->StatusText(), "Burn completed successfully!");
    EXPECT_TRUE(boxes.empty());
    dialog->Destroy();
    // One pass of the event loop lets the scheduled destruction run before the variable is cleared
    // and the image is read.
    RunUntil([] { return true; });
    unsetenv(kStdioDrivesVariable);

    EXPECT_EQ(testing::VolumeId(disc), "HOLIDAY");
    ASSERT_TRUE(testing::ExtractImage(disc, dir / "back"));
    // Both the file and the folder sit directly under src, so the extracted tree must equal src
    // exactly.
    EXPECT_TRUE(testing::TreeOf(dir / "back") == testing::TreeOf(dir / "src"));
}

}  // namespace
}  // namespace vz
