// The screen recorder: our "Recorder" program (data/Recorder), installed in the program folder. It
// records the whole X screen with ffmpeg into the folder's TempRecords until it is ended, and then
// finishes its file; the recordings monitor imports it from there.
//
// Threads: any thread may start or stop the recorder. Only recorders that this program started
// are ever ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>

namespace vz {

// ffmpeg finishes its file within a fraction of a second of the signal; killed, it leaves a file
// without its index. Only a recorder that hangs is killed, after this time.
inline constexpr std::chrono::milliseconds kRecorderGrace{20000};

// Starts "Recorder" from the program folder (looked for there before PATH), working in that
// folder. Its output is read to its end on a thread of its own, so that a full pipe never stalls
// its ffmpeg, and it is reaped when it ends. Returns its process id, or -1 when it cannot be
// started.
pid_t StartScreenRecorder(const std::filesystem::path& program_folder);

// Ends the first recorder started by StartScreenRecorder that still runs: the signal that lets
// ffmpeg finish the file, SIGKILL only after grace. Returns once it has ended; false when none
// was running.
bool StopScreenRecorder(std::chrono::milliseconds grace = kRecorderGrace);

}  // namespace vz
