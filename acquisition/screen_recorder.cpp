/*
 * Starts the recorder program as a child process and ends it through the platform process layer,
 * which finds it by program name among the processes this program started.
 */
#include "acquisition/screen_recorder.h"

#include <memory>
#include <thread>
#include <utility>

#include "platform/process.h"

namespace vz {

namespace {
constexpr const char* kRecorderProgram = "Recorder";
}  // namespace

pid_t StartScreenRecorder(const std::filesystem::path& program_folder) {
    ProcessSpec spec;
    spec.argv = {kRecorderProgram};
    spec.search_first = {program_folder};
    spec.working_dir = program_folder;
    std::unique_ptr<ChildProcess> recorder = ChildProcess::Start(spec);
    if (!recorder) return -1;
    const pid_t pid = recorder->Pid();
    // The pid is read before the move because recorder is empty afterwards; the detached thread
    // owns the child until it is reaped.
    std::thread([recorder = std::move(recorder)]() mutable {
        recorder->ReadOutput(nullptr);
        recorder->Wait();
    }).detach();
    return pid;
}

bool StopScreenRecorder(std::chrono::milliseconds grace) {
    return StopStartedProcessNamed({kRecorderProgram}, grace);
}

}  // namespace vz
