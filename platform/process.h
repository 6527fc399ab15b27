// Starting outside programs: always from an argument vector, never through a shell.
// Standard input is /dev/null, standard output and error share one pipe, the child gets its own
// process group and inherits no other descriptor. Every started process is kept in a registry so
// that shutdown ends exactly the programs this program started.
// No child outlives the program, however it ends: each gets the signal Stop sends first (SIGINT
// for ffmpeg and the Recorder, which finish their file on it, SIGTERM for the others) once when
// this program has gone. For that each program runs under a guardian, vz_guard (a small program
// of ours, platform/guard, installed beside this one), that starts it, stays its parent and ends
// the way it ended: Wait sees the program's own exit status, and stop signals go to the process
// group that both share. Without the guardian no program starts.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vz {

namespace detail {
struct ProcessState;  // shared with the registry, so shutdown never touches a freed process
}

struct ProcessSpec {
    std::vector<std::string> argv;      // argv[0] is looked up on PATH unless it holds a '/'
    std::filesystem::path working_dir;  // empty: the current folder
    // Folders searched for argv[0] before PATH (the program folder, where a tool may ship).
    std::vector<std::filesystem::path> search_first;
    // A second output pipe on the child's descriptor 3, read apart from standard output and error
    // (ffmpeg's "-progress pipe:3"), so nothing the program prints can reach it.
    bool side_pipe = false;
};

// One started program. Thread-safe: Stop() may be called from another thread while a reader
// is inside ReadOutput().
class ChildProcess {
  public:
    // Starts the program; nullptr when it cannot be started (not found, not executable).
    static std::unique_ptr<ChildProcess> Start(const ProcessSpec& spec,
                                               std::string* error = nullptr);
    ~ChildProcess();  // stops the program if still running, then reaps it

    // Reads standard output and error as they come, calling on_chunk for each piece (raw bytes,
    // UTF-8 as the tool wrote them) until the pipe closes, the deadline passes or Stop() is
    // called. Returns false when the deadline ended the read. A zero deadline waits forever.
    bool ReadOutput(const std::function<void(std::string_view)>& on_chunk,
                    std::chrono::milliseconds deadline = std::chrono::milliseconds(0));
    // The same for both pipes of a child started with side_pipe: on_side sees what it writes on
    // descriptor 3. Returns when both pipes have closed (or at the deadline or Stop()).
    bool ReadOutputs(const std::function<void(std::string_view)>& on_output,
                     const std::function<void(std::string_view)>& on_side,
                     std::chrono::milliseconds deadline = std::chrono::milliseconds(0));

    // Ends the program: first_signal (SIGINT lets ffmpeg finish its file, SIGTERM for others)
    // to its process group, SIGKILL after the grace period. Safe to call more than once, from
    // several threads: only the first call signals; the others wait with it.
    void Stop(int first_signal, std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

    // Waits for the program and returns its exit code, or 128+signal when a signal ended it.
    int Wait();
    pid_t Pid() const { return pid_; }  // the program's own process id

  private:
    ChildProcess();
    std::shared_ptr<detail::ProcessState> state_;
    pid_t pid_ = -1;
};

struct ProcessResult {
    bool started = false;
    bool timed_out = false;
    int exit_status = -1;  // exit code, or 128+signal
    std::string output;    // standard output and error in the order written, UTF-8
};

// Runs a program to its end (or until time_limit, then stops it) and returns all it printed.
// on_chunk, when given, sees the output as it arrives as well.
ProcessResult RunProcess(const ProcessSpec& spec,
                         std::chrono::milliseconds time_limit = std::chrono::milliseconds(0),
                         const std::function<void(std::string_view)>& on_chunk = {});

// The simple form: everything the program printed; empty when it could not be started.
std::string RunProcessAndCapture(const std::vector<std::string>& argv);

// The guardian program file Start uses: vz_guard in the folder of program_file (the running
// program's own file), else fallback (the build folder's, for tests and benches) when that is
// executable; empty when neither is.
std::filesystem::path FindGuardian(const std::filesystem::path& program_file,
                                   const std::filesystem::path& fallback);

// The signal a started program gets first when it is stopped, and when this program ends:
// SIGINT for ffmpeg and for the Recorder script (which ends in "exec ffmpeg"), SIGTERM for others.
int FirstSignalFor(const std::string& program);

// Ends every program this process started that is still running (SIGINT for ffmpeg, SIGTERM for
// the others, SIGKILL after grace), and waits for them. Called once at shutdown.
void StopAllStartedProcesses(std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

// Ends the first running started program whose file name contains one of the names.
bool StopStartedProcessNamed(const std::vector<std::string>& names,
                             std::chrono::milliseconds grace = std::chrono::milliseconds(3000));

// Program file names (argv[0] base names) of started programs still running, for tests.
std::vector<std::string> RunningStartedProcesses();

}  // namespace vz
