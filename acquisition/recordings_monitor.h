// The recordings monitor: watches the TempRecords folder, where the screen recorder and the audio
// recorder write, and imports every finished recording into the library.
//
// Each pass lists the folder. A file seen for the first time is noted ("UnKnown"); on a later
// pass it is tested: while a process holds it open it is "RecordingNow", once free it is
// "HasBeenRecorded", and on the pass after that it is imported. The import has ffmpeg copy the
// streams into a new file in the temporary folder (its description of the input is the probe:
// the "Duration: " there gives the progress total), writes the title ("Video Record " or
// "Audio Record " and the date) and moves the file into the library folder under a name that is
// free (MoveIntoLibrary), so nothing there is ever replaced. Only then does the library hear of
// it, and the recording leaves TempRecords. A file without a duration is tried on a few passes
// and then given up; a failed copy leaves no file in the library and no row. Either way the
// recording itself stays in TempRecords and a tray balloon says where. Recordings that an earlier
// run left there (start-up keeps them) are imported by the first passes like new ones.
//
// Threads: the passes run on the monitor's own thread (Start), one import at a time; Stop ends
// it between two steps and joins it. ImportPendingAtClose runs on the caller's thread after
// Stop, when the program closes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vz {

// States of a watched file.
inline constexpr const char* kRecordUnknown = "UnKnown";
inline constexpr const char* kRecordRecordingNow = "RecordingNow";
inline constexpr const char* kRecordHasBeenRecorded = "HasBeenRecorded";
inline constexpr const char* kRecordHasBeenImported = "HasBeenImported";
// The probe never found a duration, or the copy failed: the file is left where it is.
inline constexpr const char* kRecordImportFailed = "ImportFailed";

// One file under watch in TempRecords.
struct TempRecordsFiles {
    std::string State;
    std::string FileName;  // the bare file name inside TempRecords
    int Probes = 0;        // attempts that found no duration
};

// What a recording becomes, from its file name: a name ending exactly in ".avi" is a screen
// recording (title prefix "Video Record ", ".mp4", video stream copy); every other name is a
// sound recording that keeps its extension (".AVI" too) with an audio stream copy.
struct RecordKind {
    bool video = false;
    std::string title_prefix;
    std::string extension;    // of the library file, with its dot ("" for a name without one)
    std::string copy_option;  // "-vcodec" or "-acodec"
    std::string balloon;      // the tray balloon while it is imported
    std::string icon;         // "DefaultVideo" or "DefaultAudio"
};
RecordKind RecordKindOf(const std::string& file_name);

// The seconds of a probe's duration text "HH:MM:SS.cc" (hours, minutes, seconds); 0 for a text
// of another form.
long long DurationSeconds(const std::string& duration);

// The window side. Calls come from the monitor's thread (or the closing thread).
class RecordingEvents {
  public:
    virtual ~RecordingEvents() = default;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void ShowTrayBalloon(const std::string& text) = 0;
    // A new library file: its row goes to the top of the library. May take seconds.
    virtual void InsertVideoToTable(const std::filesystem::path& file,
                                    const std::string& icon_name) = 0;
};

struct RecordingsFolders {
    std::filesystem::path records;  // TempRecords
    std::filesystem::path videos;   // the library folder
    std::filesystem::path temp;     // where ffmpeg writes before the move
};

struct RecordingsSetup {
    // Read at every pass.
    std::function<RecordingsFolders()> folders;
    // Whether a process still holds the file open (its writer).
    std::function<bool(const std::filesystem::path&)> in_use;
    RecordingEvents* events = nullptr;
    std::vector<std::filesystem::path> tool_folders;  // searched for ffmpeg before PATH
    // The clock of the titles and library names.
    std::function<std::time_t()> now = [] { return std::time(nullptr); };
    // Attempts without a duration before a file is given up.
    int probe_attempts = 5;
    // A copy that runs longer is stopped (a file that makes ffmpeg hang).
    std::chrono::milliseconds copy_limit{3600000};
};

enum class ImportOutcome { Imported, NoDuration, Failed };

class RecordingsMonitor {
  public:
    explicit RecordingsMonitor(RecordingsSetup setup);
    ~RecordingsMonitor();  // Stop()
    RecordingsMonitor(const RecordingsMonitor&) = delete;
    RecordingsMonitor& operator=(const RecordingsMonitor&) = delete;

    // Runs a pass every period on a thread of its own.
    void Start(std::chrono::milliseconds period = std::chrono::milliseconds(1000));
    // Ends the thread after the step it is in (an import runs to its end) and joins it.
    void Stop();

    // One pass over the folder.
    void ScanRecordingsFolder();

    // At close, after Stop and after the writers have ended: every recording not yet imported
    // (and not given up) that no process holds is imported now, without a library row (the
    // next start lists the library folder). Returns how many were imported.
    int ImportPendingAtClose();

    // The watched files, in the order first listed.
    std::vector<TempRecordsFiles> Files() const;

  private:
    ImportOutcome Import(TempRecordsFiles& entry, const RecordingsFolders& folders,
                         bool insert_row);
    std::vector<std::string> ListFiles(const std::filesystem::path& folder) const;
    bool Stopping() const { return stopping_.load(); }

    RecordingsSetup setup_;
    mutable std::mutex mutex_;  // files_
    std::vector<TempRecordsFiles> files_;
    std::mutex pass_mutex_;  // one pass (or the close's imports) at a time
    std::atomic<bool> stopping_{false};
    std::mutex wake_mutex_;
    std::condition_variable wake_;
    std::thread thread_;
};

}  // namespace vz
