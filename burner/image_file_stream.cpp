#include "burner/image_file_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <tuple>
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
// Files are read in pieces of up to kPiece bytes into a buffer of kBufferSize, at most
// kMaxPieces ahead of the reader, by kReaders threads. Small files go by the batch: one piece holds
// up to kBatchFiles whole files of up to kBatchFileMax bytes each, so that the reader waits once
// per batch at most, not once per file.
constexpr std::size_t kPiece = 1 << 20;
constexpr std::size_t kBatchFiles = 64;
constexpr off_t kBatchFileMax = 64 * 1024;
constexpr std::size_t kBatchBytes = 256 * 1024;
constexpr std::size_t kBufferSize = 32 << 20;
constexpr std::size_t kMaxPieces = 8192;
constexpr int kReaders = 3;
constexpr off_t kBlock = 2048;

bool SameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool SameFile(const struct stat& now, const struct stat& recorded) {
    return now.st_dev == recorded.st_dev && now.st_ino == recorded.st_ino &&
           now.st_size == recorded.st_size && SameTime(now.st_mtim, recorded.st_mtim);
}

// What makes two streams one file of the image: the same file, seen alike.
auto KeyOf(const struct stat& st) {
    return std::make_tuple(st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

// Reads up to `size` bytes at `offset`; returns the count (less at the end of the file), or -1
// with errno set.
ssize_t ReadAt(int fd, char* out, std::size_t size, off_t offset) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, out + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && ::fcntl(fd, F_SETFL, 0) == 0) continue;  // see OpenForRead
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

}  // namespace

// One file's data in the image: a stream the item holds open, or a path opened when the file is
// read. `recorded` is the status the image was built from.
struct FileData {
    std::shared_ptr<FileStream> held;
    std::string path;
    struct stat recorded {};
    std::shared_ptr<ImageFiles::Shared> files;

    // A file read in several pieces shares one descriptor, opened by the first piece.
    std::mutex open_mutex;
    bool open_tried = false;
    int fd = -1;
    std::atomic<bool> short_read{false};

    std::atomic<bool> reported{false};

    ~FileData() {
        if (fd >= 0 && !held) ::close(fd);
    }

    bool Whole() const { return recorded.st_size <= static_cast<off_t>(kPiece); }

    void Report(const char* what);
    // After the last byte was read from `descriptor`: the file must still be the one, of the
    // size and time, the image was built from (a change before or during the read shows here).
    void Check(int descriptor, bool complete) {
        struct stat now {};
        if (::fstat(descriptor, &now) != 0) {
            Report("could not be read while it was written");
        } else if (!SameFile(now, recorded) || !complete) {
            Report("changed while it was written");
        }
    }
    // Opens without waiting: a FIFO put in the file's place would hold an open for good. What
    // was opened is judged after the read (Check); a pipe fails the read itself. (A file system
    // that answers a read without waiting with EAGAIN gets the read again, waiting.)
    int OpenForRead() {
        if (held) return held->Fd();
        const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (opened < 0) Report("could not be read while it was written");
        return opened;
    }
    void CloseAfterRead(int descriptor) {
        if (descriptor >= 0 && !held) ::close(descriptor);
    }
    // The descriptor shared by the pieces of a large file, -1 when it cannot be opened.
    int SharedFd() {
        std::lock_guard lock(open_mutex);
        if (!open_tried) {
            open_tried = true;
            fd = OpenForRead();
        }
        return fd;
    }
    // After the last piece of a large file was taken.
    void FinishShared() {
        std::lock_guard lock(open_mutex);
        if (fd < 0) return;
        Check(fd, !short_read.load());
        CloseAfterRead(fd);
        fd = -1;
    }
    // A file without data is only checked.
    void CheckEmpty() {
        const int descriptor = OpenForRead();
        if (descriptor < 0) return;
        Check(descriptor, true);
        CloseAfterRead(descriptor);
    }
};

// What one reading thread reads at a time into the buffer at `at`: a part of a large file (from
// `offset`), or whole small files that follow each other in the image (`files` of them from
// `first` on in the image order, files without data left out), back to back.
struct Piece {
    std::size_t first;  // index in the image order
    std::size_t files;
    off_t offset;
    std::size_t length;
    std::size_t at;
    bool ready = false;
};

struct ImageFiles::Shared {
    std::shared_ptr<ImageProblems> problems;

    // The layout: made on one thread, which sees the files' sizes.
    std::thread::id layout_thread;
    bool laid_out = false;
    std::vector<FileData*> tracked;
    std::size_t distinct = 0;  // files libisofs writes
    std::int64_t data_size = 0;

    std::mutex control;  // starting and stopping the reading threads
    std::atomic<bool> started{false};

    std::mutex mutex;
    std::condition_variable work;   // for the reading threads: a file named, room, the stop
    std::condition_variable ready;  // for the reader: a file named, a piece read, the stop
    std::atomic<bool> stop{false};
    std::vector<FileData*> order;  // the files in image order, as libisofs' writer names them
    std::vector<std::thread> threads;
    std::unique_ptr<char[]> buffer;
    std::deque<Piece> pieces;   // read or being read, in image order
    std::size_t free_at = 0;    // where the next piece goes
    std::size_t next_file = 0;  // of `order`, for the reading threads
    off_t next_offset = 0;

    // The reader's own state.
    std::size_t taken = 0;  // files of `order` it has begun
    FileData* current = nullptr;
    off_t served = 0;  // of the current file, padding included
    off_t padded = 0;
    Piece* piece = nullptr;      // the piece it reads from
    std::size_t piece_used = 0;  // bytes of it handed on

    // Where a piece of `length` bytes fits in the buffer, if anywhere: the pieces occupy one
    // stretch from the oldest one on, which may wrap around the end once.
    bool Place(std::size_t length, std::size_t* at) const {
        if (pieces.empty()) {
            *at = 0;
            return true;
        }
        const std::size_t oldest = pieces.front().at;
        if (free_at > oldest) {
            if (free_at + length <= kBufferSize) {
                *at = free_at;
                return true;
            }
            if (length <= oldest) {
                *at = 0;
                return true;
            }
            return false;
        }
        if (free_at + length <= oldest) {
            *at = free_at;
            return true;
        }
        return false;
    }

    // Reads the whole file into `out` (of the recorded size), zero-filling what is missing.
    static void ReadWhole(FileData* f, char* out) {
        const std::size_t length = static_cast<std::size_t>(f->recorded.st_size);
        const int descriptor = f->OpenForRead();
        if (descriptor < 0) {
            std::memset(out, 0, length);
            return;
        }
        const ssize_t got = ReadAt(descriptor, out, length, 0);
        if (got < 0) {
            f->Report("could not be read while it was written");
            std::memset(out, 0, length);
        } else {
            std::memset(out + got, 0, length - static_cast<std::size_t>(got));
            f->Check(descriptor, static_cast<std::size_t>(got) == length);
        }
        f->CloseAfterRead(descriptor);
    }

    // `files` are the piece's files, those without data left out.
    void Fill(const Piece& p, FileData* const* files) {
        char* out = buffer.get() + p.at;
        FileData* f = files[0];
        if (f->Whole()) {
            for (std::size_t i = 0; i < p.files; ++i) {
                ReadWhole(files[i], out);
                out += files[i]->recorded.st_size;
            }
            return;
        }
        const int descriptor = f->SharedFd();
        const ssize_t got = descriptor < 0 ? 0 : ReadAt(descriptor, out, p.length, p.offset);
        if (got < 0) {
            f->Report("could not be read while it was written");
            std::memset(out, 0, p.length);
        } else if (static_cast<std::size_t>(got) < p.length) {
            if (descriptor >= 0) f->short_read = true;
            std::memset(out + got, 0, p.length - static_cast<std::size_t>(got));
        }
    }

    // The next piece in image order, placed in the buffer; false when there is none yet or no
    // room for it.
    bool NextPiece(Piece* p) {
        while (next_file < order.size() && order[next_file]->recorded.st_size == 0)
            ++next_file;  // the reader checks these itself
        if (next_file == order.size() || pieces.size() == kMaxPieces) return false;
        FileData* f = order[next_file];
        *p = Piece{next_file, 1, next_offset, 0, 0};
        std::size_t end = next_file + 1;
        if (f->Whole()) {
            p->length = static_cast<std::size_t>(f->recorded.st_size);
            // Small files that follow join the batch.
            for (std::size_t i = end;
                 f->recorded.st_size <= kBatchFileMax && i < order.size() && p->files < kBatchFiles;
                 ++i) {
                const off_t size = order[i]->recorded.st_size;
                if (size > kBatchFileMax || p->length + size > kBatchBytes) break;
                if (size > 0) {
                    p->length += static_cast<std::size_t>(size);
                    ++p->files;
                }
                end = i + 1;
            }
        } else {
            p->length = std::min<std::size_t>(
                kPiece, static_cast<std::size_t>(f->recorded.st_size - next_offset));
        }
        if (!Place(p->length, &p->at)) return false;
        free_at = p->at + p->length;
        if (f->Whole()) {
            next_file = end;
        } else {
            next_offset += static_cast<off_t>(p->length);
            if (next_offset == f->recorded.st_size) {
                ++next_file;
                next_offset = 0;
            }
        }
        return true;
    }

    void Read() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (stop) return;
            Piece next{};
            if (!NextPiece(&next)) {
                work.wait(lock);
                continue;
            }
            pieces.push_back(next);
            Piece& p = pieces.back();
            FileData* files[kBatchFiles];
            for (std::size_t i = p.first, n = 0; n < p.files; ++i)
                if (order[i]->recorded.st_size > 0) files[n++] = order[i];
            lock.unlock();
            Fill(p, files);
            lock.lock();
            p.ready = true;
            if (&p == &pieces.front()) ready.notify_one();
        }
    }

    void Start() {
        std::lock_guard control_lock(control);
        if (started || stop) return;
        started = true;
        buffer = std::make_unique_for_overwrite<char[]>(kBufferSize);
        for (int i = 0; i < kReaders; ++i) threads.emplace_back([this] { Read(); });
    }

    void Announce(FileData* f) {
        {
            std::lock_guard lock(mutex);
            order.push_back(f);
        }
        work.notify_all();
        ready.notify_one();
    }

    // The next file of the image for the reader; nullptr once stopped, or when the writer has
    // ended without naming it.
    FileData* NextFile(const std::function<bool()>& writer_ended) {
        std::unique_lock lock(mutex);
        while (!stop && taken == order.size()) {
            // libisofs' writer names every file at once when it comes to them; only a writer
            // that failed before leaves the reader waiting, so that is looked at now and then.
            if (ready.wait_for(lock, std::chrono::milliseconds(20)) == std::cv_status::timeout &&
                taken == order.size() && writer_ended()) {
                return nullptr;
            }
        }
        return stop ? nullptr : order[taken++];
    }

    // The oldest piece, once read; nullptr once stopped.
    Piece* Front() {
        std::unique_lock lock(mutex);
        ready.wait(lock, [this] { return stop || (!pieces.empty() && pieces.front().ready); });
        return stop ? nullptr : &pieces.front();
    }

    void Release() {
        {
            std::lock_guard lock(mutex);
            pieces.pop_front();
            if (pieces.empty()) free_at = 0;
        }
        work.notify_one();  // room for one more piece
    }

    void Stop() {
        std::lock_guard control_lock(control);
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        work.notify_all();
        ready.notify_all();
        for (auto& t : threads) t.join();
        threads.clear();
    }
};

void FileData::Report(const char* what) {
    if (reported.exchange(true)) return;
    files->problems->Add("\"" + path + "\" " + what);
}

namespace {

FileData* DataOf(IsoStream* stream) {
    return static_cast<FileData*>(reinterpret_cast<IsoStreamObject*>(stream)->data);
}

// libisofs' writer thread opens each file it writes, in image order, after the layout: that is
// where it names them.
int StreamOpen(IsoStream* stream) {
    FileData* d = DataOf(stream);
    d->files->Announce(d);
    return 1;
}

int StreamClose(IsoStream*) { return 1; }

// The layout sees the recorded size; libisofs' writer thread sees none, so that it writes no data
// of its own.
off_t StreamSize(IsoStream* stream) {
    const FileData* d = DataOf(stream);
    const ImageFiles::Shared& files = *d->files;
    if (files.laid_out && std::this_thread::get_id() != files.layout_thread) return 0;
    return d->recorded.st_size;
}

// The data does not pass through libisofs; a read would leave the file short, which libisofs
// reports.
int StreamRead(IsoStream*, void*, size_t) { return 0; }

int StreamIsRepeatable(IsoStream*) { return 1; }

void StreamGetId(IsoStream* stream, unsigned int* fs_id, dev_t* dev_id, ino_t* ino_id) {
    const FileData* d = DataOf(stream);
    *fs_id = kStreamFsId;
    *dev_id = d->recorded.st_dev;
    *ino_id = d->recorded.st_ino;
}

void StreamFree(IsoStream* stream) { delete DataOf(stream); }

int StreamUpdateSize(IsoStream*) { return 1; }

IsoStream* StreamInput(IsoStream*, int) { return nullptr; }

// One file of the image for each distinct KeyOf (libisofs writes it once); compared by it.
int StreamCompare(IsoStream* a, IsoStream* b) {
    const auto ka = KeyOf(DataOf(a)->recorded);
    const auto kb = KeyOf(DataOf(b)->recorded);
    return ka < kb ? -1 : kb < ka ? 1 : 0;
}

IsoStreamIface g_file_stream_iface = {
    3,           {'u', 's', 'e', 'r'}, StreamOpen,  StreamClose, StreamSize,
    StreamRead,  StreamIsRepeatable,   StreamGetId, StreamFree,  StreamUpdateSize,
    StreamInput, StreamCompare,        nullptr};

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

ImageFiles::ImageFiles(std::shared_ptr<ImageProblems> problems)
    : shared_(std::make_shared<Shared>()) {
    shared_->problems = std::move(problems);
}

ImageFiles::~ImageFiles() { Stop(); }

IsoStream* ImageFiles::NewHeldFileStream(std::shared_ptr<FileStream> held,
                                         const std::string& path) {
    auto data = std::make_unique<FileData>();
    ::fstat(held->Fd(), &data->recorded);
    data->held = std::move(held);
    data->path = path;
    data->files = shared_;
    return NewStream(std::move(data));
}

IsoStream* ImageFiles::NewPathFileStream(const std::string& path, const struct stat& recorded) {
    auto data = std::make_unique<FileData>();
    data->path = path;
    data->recorded = recorded;
    data->files = shared_;
    return NewStream(std::move(data));
}

void ImageFiles::Track(IsoStream* stream) { shared_->tracked.push_back(DataOf(stream)); }

void ImageFiles::BeginLayout() {
    Shared& s = *shared_;
    std::vector<decltype(KeyOf(s.tracked.front()->recorded))> keys;
    keys.reserve(s.tracked.size());
    for (const FileData* f : s.tracked) keys.push_back(KeyOf(f->recorded));
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    s.distinct = keys.size();
    s.data_size = 0;
    for (const auto& key : keys) {
        const off_t size = std::get<2>(key);
        s.data_size += (size + kBlock - 1) / kBlock * kBlock;
    }
    s.layout_thread = std::this_thread::get_id();
    s.laid_out = true;
}

std::int64_t ImageFiles::DataSize() const { return shared_->data_size; }

int ImageFiles::ReadData(unsigned char* out, int size, const std::function<bool()>& writer_ended) {
    Shared& s = *shared_;
    if (!s.started.load(std::memory_order_relaxed)) s.Start();
    int got = 0;
    while (got < size) {
        if (s.stop.load(std::memory_order_relaxed)) return -1;
        if (!s.current) {
            if (s.taken == s.distinct) break;  // the end of the files' data
            FileData* f = s.NextFile(writer_ended);
            if (!f) return -1;
            if (f->recorded.st_size == 0) {
                f->CheckEmpty();
                continue;
            }
            s.current = f;
            s.served = 0;
            s.padded = (f->recorded.st_size + kBlock - 1) / kBlock * kBlock;
        }
        const off_t length = s.current->recorded.st_size;
        std::size_t n;
        if (s.served < length) {
            if (!s.piece) {
                if (!(s.piece = s.Front())) return -1;
                s.piece_used = 0;
            }
            const Piece& p = *s.piece;
            n = std::min({static_cast<std::size_t>(size - got),
                          static_cast<std::size_t>(length - s.served), p.length - s.piece_used});
            std::memcpy(out + got, s.buffer.get() + p.at + s.piece_used, n);
            s.served += static_cast<off_t>(n);
            s.piece_used += n;
            if (s.piece_used == p.length) {
                s.piece = nullptr;
                s.Release();
            }
            if (s.served == length && !s.current->Whole()) s.current->FinishShared();
        } else {
            n = static_cast<std::size_t>(std::min<off_t>(size - got, s.padded - s.served));
            std::memset(out + got, 0, n);
            s.served += static_cast<off_t>(n);
        }
        got += static_cast<int>(n);
        if (s.served == s.padded) s.current = nullptr;
    }
    return got;
}

void ImageFiles::StartReading() { shared_->Start(); }

void ImageFiles::Stop() { shared_->Stop(); }

}  // namespace vz
