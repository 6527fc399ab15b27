#include "burner/image_file_stream.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

// libisofs wants <cstdint> first.
#include <libisofs/libisofs.h>

namespace vz {

namespace {

// libisofs' stream object: its public struct is hidden from C++ (a member is named "class"),
// so this mirrors its layout.
struct IsoStreamObject {
    IsoStreamIface* iface;
    int refcount;
    void* data;
};

// An id of our own for the streams' file system, so libisofs tells our files apart by
// (device, inode) and writes hard links' data once.
constexpr unsigned kStreamFsId = 0x567a;
// Large files are read in chunks of this size and handed out in the 2 KiB pieces libisofs asks
// for; files up to kReadAheadMax are read ahead whole.
constexpr size_t kReadChunk = 256 * 1024;
constexpr off_t kReadAheadMax = 64 * 1024;
constexpr size_t kReadAheadFiles = 256;  // how far ahead of the writer
constexpr int kReadAheadThreads = 3;

// Read-ahead states of a file: the writer takes a file that is idle or loaded; a helper thread
// only loads an idle one.
enum ReadAheadState : int { kIdle, kLoading, kLoaded, kTaken };

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameFile(const struct stat& now, const struct stat& recorded) {
    return now.st_dev == recorded.st_dev && now.st_ino == recorded.st_ino &&
           now.st_size == recorded.st_size && SameTime(now.st_mtim, recorded.st_mtim);
}

}  // namespace

// One file's data in the image: a stream the item holds open, or a path opened when libisofs
// (or the read-ahead) reaches the file. `recorded` is the status the image was built from.
struct FileData {
    std::shared_ptr<FileStream> held;
    std::string path;
    struct stat recorded {};
    std::shared_ptr<ImageProblems> problems;
    std::shared_ptr<FileReadAhead::Shared> read_ahead;

    // The writer's side.
    bool is_open = false;
    bool from_read_ahead = false;
    int fd = -1;
    off_t offset = 0;  // of the next byte to read from the file
    std::unique_ptr<char[]> buffer;
    size_t buffered = 0;
    size_t taken = 0;

    // Filled by a read-ahead thread before it sets kLoaded.
    std::atomic<int> state{kIdle};
    std::unique_ptr<char[]> content;
    size_t content_length = 0;

    std::atomic<bool> reported{false};

    void Report(const char* what) {
        if (reported.exchange(true)) return;
        problems->Add("\"" + path + "\" " + what);
    }
    // After the read: the file must still be the one, of the size and time, the image was
    // built from (a change before or during the read shows here).
    void Check() {
        struct stat now {};
        if (::fstat(fd, &now) != 0) {
            Report("could not be read while it was written");
        } else if (!SameFile(now, recorded)) {
            Report("changed while it was written");
        }
    }
    // The writer claims the file; true when a read-ahead thread has its bytes ready.
    bool TakeForWriter() {
        for (;;) {
            int s = state.load(std::memory_order_acquire);
            if (s == kLoading) {
                std::this_thread::yield();  // a helper is reading it right now
                continue;
            }
            if (s == kTaken) return false;
            if (state.compare_exchange_weak(s, kTaken, std::memory_order_acq_rel))
                return s == kLoaded;
        }
    }
};

namespace {
FileData* DataOf(IsoStream* stream) {
    return static_cast<FileData*>(reinterpret_cast<IsoStreamObject*>(stream)->data);
}
}  // namespace

struct FileReadAhead::Shared {
    std::vector<FileData*> files;
    std::atomic<size_t> next{0};
    std::atomic<size_t> consumed{0};  // files the writer has closed
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;

    // Reads a file whole, or leaves it to the writer (which reports what goes wrong).
    static void Load(FileData* d) {
        const int fd = OpenRegularFile(d->path);
        if (fd < 0) {
            d->state.store(kIdle, std::memory_order_release);
            return;
        }
        const size_t size = static_cast<size_t>(d->recorded.st_size);
        auto content = std::make_unique<char[]>(std::max<size_t>(size, 1));
        size_t got = 0;
        bool failed = false;
        while (got < size) {
            const ssize_t n = ::pread(fd, content.get() + got, size - got, static_cast<off_t>(got));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed = true;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        struct stat now {};
        failed = failed || ::fstat(fd, &now) != 0;
        ::close(fd);
        if (failed) {
            d->state.store(kIdle, std::memory_order_release);
            return;
        }
        if (!SameFile(now, d->recorded) || got != size) d->Report("changed while it was written");
        d->content = std::move(content);
        d->content_length = got;
        d->state.store(kLoaded, std::memory_order_release);
    }

    void Run() {
        for (;;) {
            const size_t i = next.fetch_add(1);
            if (i >= files.size()) return;
            while (i >= consumed.load(std::memory_order_relaxed) + kReadAheadFiles) {
                if (stop.load()) return;
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            if (stop.load()) return;
            FileData* d = files[i];
            int expected = kIdle;
            if (d->state.compare_exchange_strong(expected, kLoading, std::memory_order_acq_rel))
                Load(d);
        }
    }
};

FileReadAhead::FileReadAhead() : shared_(std::make_shared<Shared>()) {}

FileReadAhead::~FileReadAhead() { Stop(); }

void FileReadAhead::Track(IsoStream* stream) {
    FileData* d = DataOf(stream);
    if (d->held || d->recorded.st_size > kReadAheadMax || !shared_->threads.empty()) return;
    d->read_ahead = shared_;
    shared_->files.push_back(d);
}

void FileReadAhead::Start() {
    if (!shared_->threads.empty() || shared_->files.empty()) return;
    // libisofs writes the files in the order of its tree: by path, names compared as its
    // ISO names are, without regard to case.
    std::sort(shared_->files.begin(), shared_->files.end(),
              [](const FileData* a, const FileData* b) {
                  return ::strcasecmp(a->path.c_str(), b->path.c_str()) < 0;
              });
    for (int i = 0; i < kReadAheadThreads; ++i)
        shared_->threads.emplace_back([shared = shared_] { shared->Run(); });
}

void FileReadAhead::Stop() {
    shared_->stop = true;
    for (auto& t : shared_->threads) t.join();
    shared_->threads.clear();
}

namespace {

int StreamOpen(IsoStream* stream) {
    FileData* d = DataOf(stream);
    d->offset = 0;
    d->buffered = d->taken = 0;
    d->from_read_ahead = false;
    if (d->held) {
        d->fd = d->held->Fd();
    } else if (d->read_ahead && d->TakeForWriter()) {
        // The bytes are in memory already, checked against the recorded status.
        d->from_read_ahead = true;
        d->buffer = std::move(d->content);
        d->buffered = d->content_length;
        d->offset = d->recorded.st_size;
    } else {
        d->fd = OpenRegularFile(d->path);
        if (d->fd < 0) {
            const int err = errno;
            d->Report("could not be read while it was written");
            return err == ENOENT ? static_cast<int>(ISO_FILE_DOESNT_EXIST)
                                 : static_cast<int>(ISO_FILE_ACCESS_DENIED);
        }
    }
    d->is_open = true;
    // libisofs reads the recorded size: it pads a short file, cuts a long one, and says so;
    // the check when the file is closed reports either as a problem of the image.
    return 1;
}

int StreamClose(IsoStream* stream) {
    FileData* d = DataOf(stream);
    if (!d->is_open) return 1;
    if (!d->from_read_ahead) d->Check();
    if (d->fd >= 0 && !d->held) ::close(d->fd);
    d->fd = -1;
    d->is_open = false;
    d->buffer.reset();
    if (d->read_ahead) d->read_ahead->consumed.fetch_add(1, std::memory_order_relaxed);
    return 1;
}

off_t StreamSize(IsoStream* stream) { return DataOf(stream)->recorded.st_size; }

// Delivers `count` bytes unless the recorded size is reached first: the image holds the file as
// it was recorded, and a change shows when the file is closed.
int StreamRead(IsoStream* stream, void* buf, size_t count) {
    FileData* d = DataOf(stream);
    if (!d->is_open) return static_cast<int>(ISO_FILE_NOT_OPENED);
    auto* out = static_cast<char*>(buf);
    size_t got = 0;
    while (got < count) {
        if (d->taken < d->buffered) {
            const size_t n = std::min(count - got, d->buffered - d->taken);
            std::memcpy(out + got, d->buffer.get() + d->taken, n);
            d->taken += n;
            got += n;
            continue;
        }
        const off_t left = d->recorded.st_size - d->offset;
        if (left <= 0) break;
        const size_t want = static_cast<size_t>(std::min<off_t>(left, kReadChunk));
        const bool direct = want <= count - got;
        if (!direct && !d->buffer) d->buffer = std::make_unique<char[]>(kReadChunk);
        char* target = direct ? out + got : d->buffer.get();
        const ssize_t n = ::pread(d->fd, target, want, d->offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            d->Report("could not be read while it was written");
            return static_cast<int>(ISO_FILE_READ_ERROR);
        }
        if (n == 0) break;  // shorter than recorded
        d->offset += n;
        if (direct) {
            got += static_cast<size_t>(n);
        } else {
            d->buffered = static_cast<size_t>(n);
            d->taken = 0;
        }
    }
    return static_cast<int>(got);
}

int StreamIsRepeatable(IsoStream*) { return 1; }

void StreamGetId(IsoStream* stream, unsigned int* fs_id, dev_t* dev_id, ino_t* ino_id) {
    const FileData* d = DataOf(stream);
    *fs_id = kStreamFsId;
    *dev_id = d->recorded.st_dev;
    *ino_id = d->recorded.st_ino;
}

void StreamFree(IsoStream* stream) {
    FileData* d = DataOf(stream);
    if (d->fd >= 0 && !d->held) ::close(d->fd);
    delete d;
}

int StreamUpdateSize(IsoStream*) { return 1; }

IsoStreamIface g_file_stream_iface = {1,
                                      {'u', 's', 'e', 'r'},
                                      StreamOpen,
                                      StreamClose,
                                      StreamSize,
                                      StreamRead,
                                      StreamIsRepeatable,
                                      StreamGetId,
                                      StreamFree,
                                      StreamUpdateSize,
                                      nullptr,
                                      nullptr,
                                      nullptr};

IsoStream* NewStream(std::unique_ptr<FileData> data) {
    // libisofs releases the object with free().
    auto* object = static_cast<IsoStreamObject*>(std::malloc(sizeof(IsoStreamObject)));
    if (!object) return nullptr;
    object->iface = &g_file_stream_iface;
    object->refcount = 1;
    object->data = data.release();
    return reinterpret_cast<IsoStream*>(object);
}

}  // namespace

void ImageProblems::Add(std::string text) {
    std::lock_guard lock(mutex_);
    texts_.push_back(std::move(text));
}

std::vector<std::string> ImageProblems::Take() {
    std::lock_guard lock(mutex_);
    return std::exchange(texts_, {});
}

IsoStream* NewHeldFileStream(std::shared_ptr<FileStream> held, const std::string& path,
                             std::shared_ptr<ImageProblems> problems) {
    auto data = std::make_unique<FileData>();
    ::fstat(held->Fd(), &data->recorded);
    data->held = std::move(held);
    data->path = path;
    data->problems = std::move(problems);
    return NewStream(std::move(data));
}

IsoStream* NewPathFileStream(const std::string& path, const struct stat& recorded,
                             std::shared_ptr<ImageProblems> problems) {
    auto data = std::make_unique<FileData>();
    data->path = path;
    data->recorded = recorded;
    data->problems = std::move(problems);
    return NewStream(std::move(data));
}

}  // namespace vz
