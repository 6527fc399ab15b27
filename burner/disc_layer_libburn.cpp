#include "burner/disc_layer_libburn.h"

#include <dirent.h>
#include <fcntl.h>
#include <libburn/libburn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "burner/disc_image.h"
#include "burner/disc_progress.h"

namespace vz {

struct LibburnDrive {
    burn::burn_drive_info* info = nullptr;
    burn::burn_drive* drive = nullptr;
};

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kStdioPrefix = "stdio:";
constexpr const char* kPseudoProductId = "Disc image file";

struct DriveEntry {
    std::string id;
    std::string product;
};

// libburn's drive list is one per process: scans, grabs and releases are serialised here.
std::mutex g_mutex;
std::vector<DriveEntry> g_scanned;            // real drives of the last scan
std::map<std::string, std::string> g_owners;  // drive id -> client holding exclusive access

bool InitBurnLibrary() {
    static const bool ok = [] {
        if (!burn::burn_initialize()) return false;
        // Messages are queued for the writer to read (it learns of refusals and of the end of
        // libburn's write thread from them); nothing is printed.
        burn::burn_msgs_set_severities(const_cast<char*>("DEBUG"), const_cast<char*>("NEVER"),
                                       const_cast<char*>("Burner: "));
        return true;
    }();
    return ok;
}

// libburn's message codes for "A drive operation is still going on" and for "Write thread on
// drive ... ended", the last thing its write thread says before it lets go of the drive.
constexpr int kDriveStillBusyCode = 0x00020102;
constexpr int kWriteThreadEndedCode = 0x00020178;
// "Burn run failed": says that, not why.
constexpr int kBurnRunFailedCode = 0x0002010b;

struct BurnMessage {
    int code;
    bool serious;  // SORRY or worse
    int os_errno;  // the system's error behind it, 0 when none
    std::string text;
};

// The queued libburn messages, oldest first; the queue is emptied.
std::vector<BurnMessage> TakeBurnMessages() {
    static const int sorry = [] {
        int level = 0;
        burn::burn_text_to_sev(const_cast<char*>("SORRY"), &level, 0);
        return level;
    }();
    std::vector<BurnMessage> messages;
    int code = 0, os_errno = 0, level = 0;
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    while (burn::burn_msgs_obtain(const_cast<char*>("ALL"), &code, text, &os_errno, severity) ==
           1) {
        burn::burn_text_to_sev(severity, &level, 0);
        messages.push_back({code, level >= sorry, os_errno, text});
    }
    return messages;
}

bool IsStdioId(const std::string& id) { return id.rfind(kStdioPrefix, 0) == 0; }

std::string PathOfId(const std::string& id) {
    return IsStdioId(id) ? id.substr(std::char_traits<char>::length(kStdioPrefix)) : id;
}

std::string Trim(const char* text) {
    std::string s(text);
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> StdioDrivesFromEnvironment() {
    std::vector<std::string> ids;
    const char* value = std::getenv(kStdioDrivesVariable);
    if (!value) return ids;
    std::string list(value);
    size_t start = 0;
    while (start <= list.size()) {
        const size_t end = std::min(list.find(':', start), list.size());
        const std::string path = list.substr(start, end - start);
        if (!path.empty()) {
            std::error_code ec;
            const auto absolute = std::filesystem::absolute(path, ec);
            const std::string id =
                kStdioPrefix + (ec ? path : absolute.lexically_normal().string());
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
        start = end + 1;
    }
    return ids;
}

// Waits until libburn knows what is in a freshly grabbed drive.
void WaitForDiscStatus(burn::burn_drive* drive) {
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (burn::burn_disc_get_status(drive) == burn::BURN_DISC_UNREADY && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

std::unique_ptr<LibburnDrive> GrabDrive(const std::string& id) {
    std::lock_guard lock(g_mutex);
    burn::burn_drive_info* info = nullptr;
    if (burn::burn_drive_scan_and_grab(&info, const_cast<char*>(id.c_str()), 0) != 1) {
        if (info) burn::burn_drive_info_free(info);
        return nullptr;
    }
    auto grabbed = std::make_unique<LibburnDrive>();
    grabbed->info = info;
    grabbed->drive = info[0].drive;
    WaitForDiscStatus(grabbed->drive);
    TakeBurnMessages();  // what the grab had to say is of no use later
    return grabbed;
}

void ReleaseDrive(std::unique_ptr<LibburnDrive> grabbed, bool eject) {
    if (!grabbed) return;
    std::lock_guard lock(g_mutex);
    burn::burn_drive_release(grabbed->drive, eject ? 1 : 0);
    burn::burn_drive_info_free(grabbed->info);
}

// Runs fn on the recorder's drive: the one it holds, or one grabbed for the call. False when the
// drive cannot be reached.
bool WithDrive(const CDiscRecorder& recorder, const std::function<void(burn::burn_drive*)>& fn) {
    if (auto* held = static_cast<burn::burn_drive*>(recorder.GrabbedDrive())) {
        fn(held);
        return true;
    }
    {
        std::lock_guard lock(g_mutex);
        if (g_owners.count(recorder.GetUniqueId())) return false;
    }
    auto grabbed = GrabDrive(recorder.GetUniqueId());
    if (!grabbed) return false;
    fn(grabbed->drive);
    ReleaseDrive(std::move(grabbed), false);
    return true;
}

// The command name of another process that has `path` open, or "".
std::string ProcessHolding(const std::string& path) {
    std::error_code ec;
    const auto target = std::filesystem::weakly_canonical(path, ec);
    if (ec) return {};
    const std::string own = std::to_string(::getpid());
    DIR* proc = ::opendir("/proc");
    if (!proc) return {};
    std::string owner;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string pid = entry->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == own)
            continue;
        const std::string fd_dir = "/proc/" + pid + "/fd";
        DIR* fds = ::opendir(fd_dir.c_str());
        if (!fds) continue;
        bool holds = false;
        while (const dirent* fd = ::readdir(fds)) {
            char link[4096];
            const std::string fd_path = fd_dir + "/" + fd->d_name;
            const ssize_t n = ::readlink(fd_path.c_str(), link, sizeof link - 1);
            if (n <= 0) continue;
            link[n] = '\0';
            if (target == link) {
                holds = true;
                break;
            }
        }
        ::closedir(fds);
        if (holds) {
            std::ifstream comm("/proc/" + pid + "/comm");
            std::getline(comm, owner);
            if (!owner.empty()) break;
        }
    }
    ::closedir(proc);
    return owner;
}

std::string Megabytes(long long bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

int ActionOfDriveStatus(burn::burn_drive_status status) {
    switch (status) {
        case burn::BURN_DRIVE_FORMATTING:
        case burn::BURN_DRIVE_ERASING:
            return kActionFormattingMedia;
        case burn::BURN_DRIVE_WRITING_LEADIN:
        case burn::BURN_DRIVE_WRITING_PREGAP:
            return kActionCalibratingPower;
        case burn::BURN_DRIVE_WRITING:
            return kActionWritingData;
        case burn::BURN_DRIVE_WRITING_LEADOUT:
        case burn::BURN_DRIVE_CLOSING_TRACK:
        case burn::BURN_DRIVE_CLOSING_SESSION:
        case burn::BURN_DRIVE_WRITING_SYNC:
            return kActionFinalization;
        default:
            return kActionInitializingHardware;
    }
}

// The disc layout of one write (one session with one data track reading the image) and its write
// options. libburn's write thread uses them until it ends, so the writer lets this go only after
// that thread's last message, or when no write was started.
class WritePlan {
  public:
    WritePlan(burn::burn_drive* drive, ImageStream& stream)
        : disc_(burn::burn_disc_create()),
          session_(burn::burn_session_create()),
          track_(burn::burn_track_create()),
          opts_(burn::burn_write_opts_new(drive)) {
        burn::burn_disc_add_session(disc_, session_, BURN_POS_END);
        burn::burn_track_define_data(track_, 0, 0, 0, BURN_MODE1);
        // libburn reads libisofs' source directly; its own fifo would add sleeps that cost more
        // than the buffering gains (libisofs already buffers between its writer thread and the
        // reader).
        burn::burn_track_set_source(track_, static_cast<burn::burn_source*>(stream.BurnSource()));
        burn::burn_session_add_track(session_, track_, BURN_POS_END);
        burn::burn_write_opts_set_underrun_proof(opts_, 1);
        burn::burn_write_opts_set_simulate(opts_, 0);
        // A file-backed drive is written like any file: no forced syncs on the way.
        burn::burn_write_opts_set_stdio_fsync(opts_, -1);
    }
    ~WritePlan() {
        burn::burn_write_opts_free(opts_);
        burn::burn_track_free(track_);
        burn::burn_session_free(session_);
        burn::burn_disc_free(disc_);
    }
    WritePlan(const WritePlan&) = delete;
    WritePlan& operator=(const WritePlan&) = delete;

    burn::burn_disc* Disc() const { return disc_; }
    burn::burn_write_opts* Options() const { return opts_; }

  private:
    burn::burn_disc* disc_;
    burn::burn_session* session_;
    burn::burn_track* track_;
    burn::burn_write_opts* opts_;
};

// Whether the disc in the drive can take a session at all: kOk, or why not.
HResult CheckDiscStatus(burn::burn_drive* drive) {
    switch (burn::burn_disc_get_status(drive)) {
        case burn::BURN_DISC_BLANK:
        case burn::BURN_DISC_APPENDABLE:
            return kOk;
        case burn::BURN_DISC_EMPTY:
            return kErrNoMedia;
        default:
            return kErrMediaNotWritable;
    }
}

// Leaves the disc open for a later session when asked to and the media can be; media that
// cannot stay open (a file, DVD+RW, ...) are written closed.
void ChooseMultiSession(burn::burn_drive* drive, burn::burn_write_opts* opts, bool close_media) {
    bool multi = !close_media;
    if (multi) {
        burn::burn_multi_caps* caps = nullptr;
        if (burn::burn_disc_get_multi_caps(drive, burn::BURN_WRITE_NONE, &caps, 0) < 0 || !caps ||
            !caps->multi_session)
            multi = false;
        if (caps) burn::burn_disc_free_multi_caps(&caps);
    }
    burn::burn_write_opts_set_multi(opts, multi ? 1 : 0);
}

// What libburn's queued messages tell of the current write: whether its write thread has ended,
// and the codes of the serious ones.
struct WriteMessages {
    bool thread_ended = false;
    std::vector<BurnMessage> serious;

    void Read() {
        for (BurnMessage& m : TakeBurnMessages()) {
            if (m.code == kWriteThreadEndedCode) thread_ended = true;
            if (m.serious) serious.push_back(std::move(m));
        }
    }
    bool Has(int code) const {
        return std::any_of(serious.begin(), serious.end(),
                           [code](const BurnMessage& m) { return m.code == code; });
    }
    // Why the write failed, as the system says it ("No space left on device"), else as libburn
    // does; "" when neither said.
    std::string Reason() const {
        for (const BurnMessage& m : serious)
            if (m.os_errno != 0) return std::strerror(m.os_errno);
        for (const BurnMessage& m : serious) {
            if (m.code == kBurnRunFailedCode || m.code == kDriveStillBusyCode) continue;
            std::string text = m.text;
            while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
            if (!text.empty()) return text;
        }
        return {};
    }
    // Waits (a generous while) for the write thread's last message.
    void WaitForThreadEnd() {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (!thread_ended && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            Read();
        }
    }
};

// Starts libburn's write. libburn's write thread lives on for a moment after the drive turns idle
// (half a second after a failed or cancelled write) and until then libburn refuses a new write on
// the drive, without a word in its success flag; so a refusal for that reason is retried for a
// while, and any other refusal fails the write. kOk once the write runs (or has already run to its
// end).
HResult StartWrite(burn::burn_drive* drive, const WritePlan& plan, WriteMessages& messages) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        bool started;
        {
            std::lock_guard lock(g_mutex);
            TakeBurnMessages();
            messages.serious.clear();
            burn::burn_disc_write(plan.Options(), plan.Disc());
            started = burn::burn_drive_get_status(drive, nullptr) != burn::BURN_DRIVE_IDLE;
            messages.Read();
        }
        if (started || messages.serious.empty()) return kOk;
        const bool busy = messages.Has(kDriveStillBusyCode);
        if (!busy) {
            // A write that ran and failed at once is idle already: its thread's report of the
            // failed run, which follows the cause, tells it from a refusal (a generous while, for
            // a loaded machine).
            for (const auto until = Clock::now() + std::chrono::seconds(3);
                 !messages.thread_ended && !messages.Has(kBurnRunFailedCode) &&
                 Clock::now() < until;) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                messages.Read();
            }
            if (messages.thread_ended || messages.Has(kBurnRunFailedCode)) return kOk;
        }
        if (!busy || Clock::now() > deadline) return busy ? kErrDriveBusy : kErrMediaNotWritable;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

using ReportFn = std::function<void(int action, const WriterStatus& status)>;

// Follows a running write until the drive is idle: a report at each change of action and every
// 250 ms. Once `cancel` is set it cancels libburn's write, which libburn allows only while it
// reads or writes; when the drive never gets there, it stops the image itself.
void PollProgress(burn::burn_drive* drive, ImageStream& stream, const ReportFn& report,
                  const bool& cancel, WriteMessages& messages) {
    const auto start = Clock::now();
    auto last_report = start;
    std::optional<Clock::time_point> writing_since;
    std::optional<Clock::time_point> cancel_since;
    int last_action = kActionInitializingHardware;
    const long long image_sectors = stream.Size() / 2048;
    for (;;) {
        burn::burn_progress progress{};
        const burn::burn_drive_status status = burn::burn_drive_get_status(drive, &progress);
        if (status == burn::BURN_DRIVE_IDLE) return;
        const int action = ActionOfDriveStatus(status);
        const auto now = Clock::now();
        if (action == kActionWritingData && !writing_since) writing_since = now;
        if (action != last_action || now - last_report >= std::chrono::milliseconds(250)) {
            WriterStatus s;
            const long long total = progress.sectors > 0 ? progress.sectors : image_sectors;
            const long long done = std::clamp<long long>(progress.sector, 0, total);
            const double elapsed = std::chrono::duration<double>(now - start).count();
            const double writing =
                writing_since ? std::chrono::duration<double>(now - *writing_since).count() : 0;
            s.elapsed_time = static_cast<int>(elapsed);
            s.remaining_time = EstimateRemainingSeconds(writing, done, total);
            s.total_time = s.elapsed_time + s.remaining_time;
            s.start_lba = progress.start_sector;
            s.sector_count = static_cast<int>(total);
            s.last_written_lba = progress.start_sector + static_cast<int>(done);
            s.last_read_lba = s.last_written_lba;
            s.total_system_buffer = static_cast<int>(progress.buffer_capacity);
            s.free_system_buffer = static_cast<int>(progress.buffer_available);
            s.used_system_buffer = s.total_system_buffer - s.free_system_buffer;
            report(action, s);
            last_action = action;
            last_report = now;
        }
        if (cancel) {
            if (status == burn::BURN_DRIVE_WRITING || status == burn::BURN_DRIVE_READING)
                burn::burn_drive_cancel(drive);
            if (!cancel_since) cancel_since = now;
            if (now - *cancel_since > std::chrono::seconds(2)) stream.Cancel();
        }
        messages.Read();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// What a write may change in a drive's file.
struct FileState {
    off_t size;
    timespec mtime;
    bool operator==(const FileState& other) const {
        return size == other.size && mtime.tv_sec == other.mtime.tv_sec &&
               mtime.tv_nsec == other.mtime.tv_nsec;
    }
};

std::optional<FileState> FileStateOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileState{st.st_size, st.st_mtim};
}

// The path of a file-backed drive when it is a regular file (not a device or a pipe), else "".
std::string RegularImageFile(const CDiscRecorder& recorder) {
    if (!recorder.IsPseudoDrive() || recorder.GetVolumePathCount() < 1) return {};
    const std::string path = recorder.GetVolumePath(0);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return path;
}

class LibburnLayer : public IDiscLayer {
  public:
    std::unique_ptr<IDiscMaster> NewMaster() override { return std::make_unique<CDiscMaster>(); }
    std::unique_ptr<IDiscRecorder> NewRecorder() override {
        return std::make_unique<CDiscRecorder>();
    }
    std::unique_ptr<IDiscFormatData> NewFormatData() override {
        return std::make_unique<CDiscFormatData>();
    }
};

}  // namespace

IDiscLayer& LibburnDiscLayer() {
    static LibburnLayer layer;
    return layer;
}

int MediaTypeOfProfile(int profile) {
    switch (profile) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0xffff:
            return kMediaDisk;
        case 0x08:
            return kMediaCdRom;
        case 0x09:
            return kMediaCdR;
        case 0x0a:
            return kMediaCdRw;
        case 0x10:
            return kMediaDvdRom;
        case 0x11:
            return kMediaDvdDashR;
        case 0x12:
            return kMediaDvdRam;
        case 0x13:
        case 0x14:
            return kMediaDvdDashRw;
        case 0x15:
        case 0x16:
            return kMediaDvdDashRDualLayer;
        case 0x1a:
            return kMediaDvdPlusRw;
        case 0x1b:
            return kMediaDvdPlusR;
        case 0x2a:
            return kMediaDvdPlusRwDualLayer;
        case 0x2b:
            return kMediaDvdPlusRDualLayer;
        case 0x40:
            return kMediaBdRom;
        case 0x41:
        case 0x42:
            return kMediaBdR;
        case 0x43:
            return kMediaBdRe;
        case 0x50:
            return kMediaHdDvdRom;
        case 0x51:
            return kMediaHdDvdR;
        case 0x52:
            return kMediaHdDvdRam;
        default:
            return kMediaUnknown;
    }
}

bool IsWritableProfile(int profile) {
    switch (profile) {
        case 0x09:
        case 0x0a:
        case 0x11:
        case 0x12:
        case 0x13:
        case 0x14:
        case 0x15:
        case 0x1a:
        case 0x1b:
        case 0x2b:
        case 0x41:
        case 0x43:
        case 0xffff:
            return true;
        default:
            return false;
    }
}

// ---- CDiscMaster

bool CDiscMaster::Initialize() {
    error_text_.clear();
    if (!InitBurnLibrary()) {
        last_result_ = kErrLibrary;
        error_text_ = "Unable to Initialize IDiscMaster2 - Error:" + HexCode(last_result_);
        return false;
    }
    std::vector<DriveEntry> real;
    {
        std::lock_guard lock(g_mutex);
        burn::burn_drive_clear_whitelist();
        burn::burn_drive_info* infos = nullptr;
        unsigned int count = 0;
        int r;
        while ((r = burn::burn_drive_scan(&infos, &count)) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (r < 0) {
            last_result_ = kErrLibrary;
            error_text_ =
                "IDiscMaster2->get_IsSupportedEnvironment failed! - Error:" + HexCode(last_result_);
            return false;
        }
        for (unsigned int i = 0; i < count; ++i) {
            char adr[BURN_DRIVE_ADR_LEN];
            if (burn::burn_drive_get_adr(&infos[i], adr) > 0)
                real.push_back({adr, Trim(infos[i].product)});
            // Drop the scanned drive at once: a scan leaves it locked against other programs.
            burn::burn_drive_info_forget(&infos[i], 0);
        }
        if (infos) burn::burn_drive_info_free(infos);
        g_scanned = real;
    }
    ids_.clear();
    for (const auto& drive : real) ids_.push_back(drive.id);
    for (const auto& id : StdioDrivesFromEnvironment()) ids_.push_back(id);
    initialized_ = true;
    last_result_ = kOk;
    if (ids_.empty()) {
        error_text_ = "There were no writable devices detected!";
        return false;
    }
    return true;
}

int CDiscMaster::GetDeviceCount() {
    if (!initialized_) return 0;
    return static_cast<int>(ids_.size());
}

std::string CDiscMaster::GetDeviceId(int index) {
    if (!initialized_ || index < 0 || index >= static_cast<int>(ids_.size())) {
        last_result_ = kErrInvalidArg;
        char text[96];
        std::snprintf(text, sizeof text, "IDiscMaster2->get_Item(%d) failed! - Error:", index);
        error_text_ = text + HexCode(last_result_);
        return {};
    }
    return ids_[index];
}

// ---- CDiscRecorder

CDiscRecorder::CDiscRecorder() = default;

CDiscRecorder::~CDiscRecorder() {
    if (grabbed_) ReleaseExclusiveAccess();
}

bool CDiscRecorder::Initialize(const std::string& unique_id) {
    if (grabbed_) ReleaseExclusiveAccess();
    initialized_ = false;
    unique_id_ = unique_id;
    product_id_.clear();
    volume_paths_.clear();
    if (!InitBurnLibrary()) {
        last_result_ = kErrLibrary;
        return false;
    }
    if (IsStdioId(unique_id)) {
        // A pseudo-drive is a file that exists, or can be made in a folder that exists.
        const std::filesystem::path path = PathOfId(unique_id);
        std::error_code ec;
        const bool usable = !path.empty() && path.is_absolute() &&
                            (std::filesystem::exists(path, ec)
                                 ? !std::filesystem::is_directory(path, ec)
                                 : std::filesystem::is_directory(path.parent_path(), ec));
        if (!usable) {
            last_result_ = kErrNoDevice;
            return false;
        }
        pseudo_ = true;
        product_id_ = kPseudoProductId;
        volume_paths_ = {path.string()};
    } else {
        std::optional<DriveEntry> found;
        {
            std::lock_guard lock(g_mutex);
            for (const auto& drive : g_scanned)
                if (drive.id == unique_id) found = drive;
        }
        if (!found) {
            last_result_ = kErrNoDevice;
            return false;
        }
        pseudo_ = false;
        product_id_ = found->product;
        volume_paths_ = {found->id};
    }
    initialized_ = true;
    last_result_ = kOk;
    return true;
}

std::string CDiscRecorder::GetVolumePath(int index) const {
    if (index < 0 || index >= static_cast<int>(volume_paths_.size())) return {};
    return volume_paths_[index];
}

std::string CDiscRecorder::GetExclusiveAccessOwner() {
    if (!initialized_) return {};
    {
        std::lock_guard lock(g_mutex);
        const auto it = g_owners.find(unique_id_);
        if (it != g_owners.end()) return it->second;
    }
    return ProcessHolding(PathOfId(unique_id_));
}

bool CDiscRecorder::AcquireExclusiveAccess(bool force, const std::string& client_name) {
    (void)force;  // nothing to dismount: libburn works on the device itself
    if (!IsValidClientName(client_name)) {
        last_result_ = kErrInvalidArg;
        return false;
    }
    if (!initialized_) {
        last_result_ = kErrFail;
        return false;
    }
    if (grabbed_) {
        last_result_ = kOk;
        return true;
    }
    {
        std::lock_guard lock(g_mutex);
        if (g_owners.count(unique_id_)) {
            last_result_ = kErrDriveBusy;
            return false;
        }
    }
    if (pseudo_ && !LockPseudoDrive()) {
        last_result_ = kErrDriveBusy;
        return false;
    }
    grabbed_ = GrabDrive(unique_id_);
    if (!grabbed_) {
        UnlockPseudoDrive();
        last_result_ = kErrDriveBusy;
        return false;
    }
    std::lock_guard lock(g_mutex);
    g_owners[unique_id_] = client_name;
    last_result_ = kOk;
    return true;
}

bool CDiscRecorder::ReleaseExclusiveAccess() {
    if (!initialized_ || !grabbed_) {
        last_result_ = kErrFail;
        return false;
    }
    ReleaseDrive(std::move(grabbed_), eject_on_release_);
    UnlockPseudoDrive();
    eject_on_release_ = false;
    std::lock_guard lock(g_mutex);
    g_owners.erase(unique_id_);
    last_result_ = kOk;
    return true;
}

bool CDiscRecorder::LockPseudoDrive() {
    const std::string path = PathOfId(unique_id_);
    // The file is made when it is missing, so that there is something to lock; it goes again at
    // the release if nothing was written into it. Reading is enough to lock, so a file this
    // process may not write is locked too (its write fails and says why).
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        created = fd >= 0;
    }
    if (fd < 0) return true;  // nothing to lock: the write will fail with the reason
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return true;  // a device or a pipe: libburn opens it as such
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    lock_fd_ = fd;
    created_file_ = created;
    return true;
}

void CDiscRecorder::UnlockPseudoDrive() {
    if (lock_fd_ < 0) return;
    if (created_file_) {
        // Still the empty file the lock made, under the same name: it goes.
        struct stat held {};
        struct stat named {};
        const std::string path = PathOfId(unique_id_);
        if (::fstat(lock_fd_, &held) == 0 && held.st_size == 0 &&
            ::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
            named.st_ino == held.st_ino)
            ::unlink(path.c_str());
    }
    ::close(lock_fd_);  // and with it the lock
    lock_fd_ = -1;
    created_file_ = false;
}

bool CDiscRecorder::EjectMedia() {
    if (!initialized_) {
        last_result_ = kErrFail;
        return false;
    }
    if (grabbed_) {
        // libburn ejects as it lets the drive go; the release follows the eject at once.
        eject_on_release_ = true;
        last_result_ = kOk;
        return true;
    }
    {
        std::lock_guard lock(g_mutex);
        if (g_owners.count(unique_id_)) {
            last_result_ = kErrDriveBusy;
            return false;
        }
    }
    auto grabbed = GrabDrive(unique_id_);
    if (!grabbed) {
        last_result_ = kErrDriveBusy;
        return false;
    }
    ReleaseDrive(std::move(grabbed), true);
    last_result_ = kOk;
    return true;
}

void* CDiscRecorder::GrabbedDrive() const { return grabbed_ ? grabbed_->drive : nullptr; }

// ---- CDiscFormatData

void CDiscFormatData::Fail(HResult code, std::string text) {
    last_result_ = code;
    error_text_ = std::move(text);
}

bool CDiscFormatData::Initialize(IDiscRecorder* recorder, const std::string& client_name) {
    recorder_ = nullptr;
    media_types_.clear();
    last_result_ = kOk;
    error_text_.clear();
    if (!recorder) {
        Fail(MakeHResult(0x80004003),
             "Error - CDiscFormatData::Initialize - pDiscRecorder is NULL");
        return false;
    }
    if (!InitBurnLibrary()) {
        Fail(kErrLibrary, "Unable to Initialize IDiscFormat2Data - Error:" + HexCode(kErrLibrary));
        return false;
    }
    auto* ours = dynamic_cast<CDiscRecorder*>(recorder);
    std::vector<int> types;
    bool reached = false;
    if (ours && !ours->GetUniqueId().empty()) {
        if (ours->IsPseudoDrive()) {
            types = {kMediaDisk};
            reached = true;
        } else {
            reached = WithDrive(*ours, [&](burn::burn_drive* drive) {
                int count = 0;
                int profiles[64];
                char current[64];
                burn::burn_drive_get_all_profiles(drive, &count, profiles, current);
                for (int i = 0; i < count; ++i) {
                    if (!IsWritableProfile(profiles[i])) continue;
                    const int type = MediaTypeOfProfile(profiles[i]);
                    if (std::find(types.begin(), types.end(), type) == types.end())
                        types.push_back(type);
                }
            });
        }
    }
    if (!reached || types.empty()) {
        Fail(kErrNotSupported, "Recorder not supported");
        return false;
    }
    recorder_ = ours;
    if (!IsValidClientName(client_name)) {
        Fail(kErrInvalidArg,
             "IDiscFormat2Data->put_ClientName Failed - Error:" + HexCode(kErrInvalidArg));
        return false;
    }
    media_types_ = std::move(types);
    return true;
}

int CDiscFormatData::GetSupportedMediaType(int index) const {
    if (index < 0 || index >= static_cast<int>(media_types_.size())) return 0;
    return media_types_[index];
}

int CDiscFormatData::GetCurrentPhysicalMediaType() {
    if (!recorder_) return kMediaUnknown;
    if (recorder_->IsPseudoDrive()) return kMediaDisk;
    int type = kMediaUnknown;
    WithDrive(*recorder_, [&](burn::burn_drive* drive) {
        int profile = 0;
        char name[80];
        if (burn::burn_disc_get_profile(drive, &profile, name) == 1)
            type = MediaTypeOfProfile(profile);
    });
    return type;
}

bool CDiscFormatData::GetImageStartBlock(std::uint32_t* block) {
    *block = 0;
    if (!recorder_) return true;
    bool found = true;
    WithDrive(*recorder_, [&](burn::burn_drive* drive) {
        if (burn::burn_disc_get_status(drive) != burn::BURN_DISC_APPENDABLE) return;
        burn::burn_write_opts* opts = burn::burn_write_opts_new(drive);
        int lba = 0, nwa = 0;
        const int r = burn::burn_disc_track_lba_nwa(drive, opts, 0, &lba, &nwa);
        burn::burn_write_opts_free(opts);
        if (r == 1 && nwa >= 0) {
            *block = static_cast<std::uint32_t>(nwa);
        } else {
            found = false;
        }
    });
    if (!found) {
        Fail(kErrNoNextAddress,
             "The disc in the drive holds an open session, but the drive does not tell where "
             "the next one may start. The disc was not written.");
    }
    return found;
}

bool CDiscFormatData::Burn(ImageStream* stream, const ProgressSink& sink) {
    if (!recorder_ || !stream || !sink) return false;
    last_result_ = kOk;
    error_text_.clear();

    std::unique_ptr<LibburnDrive> temporary;
    auto* drive = static_cast<burn::burn_drive*>(recorder_->GrabbedDrive());
    if (!drive) {
        std::unique_lock lock(g_mutex);
        const bool held_elsewhere = g_owners.count(recorder_->GetUniqueId()) > 0;
        lock.unlock();
        if (!held_elsewhere) temporary = GrabDrive(recorder_->GetUniqueId());
        if (!temporary) {
            Fail(kErrDriveBusy, "IDiscFormat2Data->Write Failed! Error:" + HexCode(kErrDriveBusy));
            return true;
        }
        drive = temporary->drive;
    }
    failure_reason_.clear();
    const std::string drive_file = recorder_->IsPseudoDrive() ? recorder_->GetVolumePath(0) : "";
    const std::optional<FileState> before = FileStateOf(drive_file);
    HResult result = Write(drive, *stream, sink);
    if (temporary) ReleaseDrive(std::move(temporary), false);
    bool partial = false;
    if (const std::string file = RegularImageFile(*recorder_); !file.empty()) {
        partial = result < 0 && FileStateOf(file) != before;
        result = FinishImageFile(file, result, stream->Size(), partial);
    }
    if (result < 0 && error_text_.empty()) {
        error_text_ = "IDiscFormat2Data->Write Failed! Error:" + HexCode(result);
        if (result != kErrCancelled) {
            if (!failure_reason_.empty()) error_text_ += ": " + failure_reason_ + ".";
            if (partial) error_text_ += " \"" + drive_file + "\" holds only part of the image.";
        }
    }
    last_result_ = result;
    return true;
}

HResult CDiscFormatData::FinishImageFile(const std::string& file, HResult result,
                                         std::int64_t image_size, bool partial) {
    if (result == kErrCancelled && partial) {
        error_text_ = "The write was cancelled: \"" + file + "\" holds only part of the image.";
        return result;
    }
    if (result < 0) return result;
    // A file that held a larger image before keeps its old bytes past the new image's end.
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0 && st.st_size > image_size &&
        ::truncate(file.c_str(), image_size) != 0) {
        error_text_ = "The image was written, but \"" + file +
                      "\" could not be cut to its size and still holds older data after it: " +
                      std::strerror(errno);
        return kErrWriteFailed;
    }
    return result;
}

HResult CDiscFormatData::Write(void* drive_handle, ImageStream& stream, const ProgressSink& sink) {
    auto* drive = static_cast<burn::burn_drive*>(drive_handle);
    CDiscFormatDataEvent events(sink);
    bool cancel = false;
    const ReportFn report = [&](int action, const WriterStatus& status) {
        WriterStatus s = status;
        s.action = action;
        if (!events.Update(s)) cancel = true;
    };

    report(kActionValidatingMedia, {});
    if (const HResult status = CheckDiscStatus(drive); status < 0) return status;
    if (cancel) return kErrCancelled;

    WritePlan plan(drive, stream);
    ChooseMultiSession(drive, plan.Options(), close_media_);
    const off_t available = burn::burn_disc_available_space(drive, plan.Options());
    if (stream.Size() > available) {
        Fail(kErrMediaTooSmall, "The files need " + Megabytes(stream.Size()) +
                                    ", but the disc in the drive has only " + Megabytes(available) +
                                    " free. The disc was not written.");
        return kErrMediaTooSmall;
    }
    char reasons[BURN_REASONS_LEN];
    if (burn::burn_write_opts_auto_write_type(plan.Options(), plan.Disc(), reasons, 0) ==
        burn::BURN_WRITE_NONE)
        return kErrMediaNotWritable;

    report(kActionInitializingHardware, {});
    if (cancel) return kErrCancelled;

    WriteMessages messages;
    if (const HResult started = StartWrite(drive, plan, messages); started < 0) {
        failure_reason_ = messages.Reason();
        return started;
    }
    const auto start = Clock::now();
    PollProgress(drive, stream, report, cancel, messages);
    // libburn's write thread still holds the plan until its last message.
    messages.WaitForThreadEnd();
    const bool wrote_well = burn::burn_drive_wrote_well(drive) == 1;
    if (cancel) return kErrCancelled;
    if (!wrote_well) {
        failure_reason_ = messages.Reason();
        return kErrWriteFailed;
    }

    // The polls may have missed the last blocks: the final report shows the whole image.
    const long long image_sectors = stream.Size() / 2048;
    WriterStatus done;
    done.elapsed_time =
        static_cast<int>(std::chrono::duration<double>(Clock::now() - start).count());
    done.total_time = done.elapsed_time;
    done.sector_count = static_cast<int>(image_sectors);
    done.last_written_lba = done.last_read_lba = static_cast<int>(image_sectors);
    report(kActionWritingData, done);
    report(kActionCompleted, {});
    return kOk;
}

}  // namespace vz
