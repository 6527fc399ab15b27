#include "burner/disc_image.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// libisofs wants <cstdint> first; under C++ libburn.h puts its API in namespace burn and
// libisofs.h declares its own struct burn_source, so the two are cast into each other.
#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

// libisofs converts each name of an image with iconv, and opens and closes five conversions for
// every entry (UTF-8 to wide characters, to ASCII, to UCS-2; UTF-8 to UTF-16). Opening one looks
// both charsets up by name and costs far more than the conversion: for a tree of 50,000 files, a
// quarter of the layout. These two stand in for the C library's in the whole process: a closed
// descriptor is kept, and the next open of the same pair of charsets gets it back, reset to its
// initial state as if new.
namespace {

struct IconvPool {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::vector<iconv_t>> kept;
    std::unordered_map<iconv_t, const std::pair<std::string, std::string>*> pair_of;
};

IconvPool& Pool() {
    static auto* pool = new IconvPool();  // never destroyed: used until the process ends
    return *pool;
}

}  // namespace

extern "C" iconv_t iconv_open(const char* tocode, const char* fromcode) {
    using Open = iconv_t (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "iconv_open"));
    if (!real) {
        errno = EINVAL;
        return reinterpret_cast<iconv_t>(-1);
    }
    if (!tocode || !fromcode) return real(tocode, fromcode);
    IconvPool& pool = Pool();
    std::lock_guard lock(pool.mutex);
    const auto entry = pool.kept.try_emplace({tocode, fromcode}).first;
    std::vector<iconv_t>& kept = entry->second;
    if (!kept.empty()) {
        const iconv_t cd = kept.back();
        kept.pop_back();
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        return cd;
    }
    const iconv_t cd = real(tocode, fromcode);
    if (cd != reinterpret_cast<iconv_t>(-1)) pool.pair_of[cd] = &entry->first;
    return cd;
}

extern "C" int iconv_close(iconv_t cd) {
    IconvPool& pool = Pool();
    {
        std::lock_guard lock(pool.mutex);
        const auto it = pool.pair_of.find(cd);
        if (it != pool.pair_of.end()) {
            pool.kept[*it->second].push_back(cd);
            return 0;
        }
    }
    using Close = int (*)(iconv_t);
    static const auto real = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "iconv_close"));
    return real ? real(cd) : 0;
}

namespace vz {

namespace {

void SetTimes(IsoNode* node, const struct stat& st) {
    iso_node_set_mtime(node, st.st_mtim.tv_sec);
    iso_node_set_atime(node, st.st_atim.tv_sec);
    iso_node_set_ctime(node, st.st_ctim.tv_sec);
}

// Whether the permission bits let this process read the file; a refusal by the bits is checked
// with the system, which also knows ACLs. Decided from the scanned status, so that a tree of
// many files costs no file-system call per file. The ids are asked each time: a process that
// drops its privileges must not be judged by the ones it had.
bool CanRead(const std::string& path, const struct stat& st) {
    const uid_t euid = ::geteuid();
    if (euid == 0) return true;
    bool allowed;
    if (st.st_uid == euid) {
        allowed = st.st_mode & S_IRUSR;
    } else if (st.st_mode & S_IROTH) {
        allowed = true;
    } else {
        allowed = false;
        if (st.st_mode & S_IRGRP) {
            allowed = st.st_gid == ::getegid();
            if (!allowed) {
                gid_t groups[256];
                const int n = ::getgroups(256, groups);
                for (int i = 0; i < n && !allowed; ++i) allowed = groups[i] == st.st_gid;
            }
        }
    }
    return allowed || ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

// libisofs' buffer, in blocks: 16 MiB.
constexpr size_t kFifoBlocks = 8192;

// libburn reads the image 2 KiB at a time. Its source joins the image's two parts: what libisofs
// writes (everything before the files' data; it writes nothing after them), taken from libisofs'
// buffer in large pieces into a buffer of our own, then the files' data from ImageFiles. A read
// from libisofs that asks for more than it still writes gets nothing at all (the rest of the piece
// is lost), so no piece goes past the end of libisofs' part as the layout gives it.
//
// Once its part is taken, libisofs' writer only names the files and ends. A thread of the source
// then waits for that end (libisofs must have nothing more, or the layout was not the one assumed
// and the image fails) and frees libisofs' side of the image, which takes a while for a large
// tree, while the files' data is still being written.
//
// libburn may give the source a larger size, to pad the track; past the image the source ends.
struct ComposedSource {
    static constexpr std::size_t kPiece = 1 << 20;
    burn::burn_source* input;  // freed by `finisher` once libisofs has ended
    std::shared_ptr<ImageFiles> files;
    std::int64_t head_size;  // bytes libisofs writes
    off_t size;              // of the image, as libburn sees it
    std::vector<unsigned char> buffer = std::vector<unsigned char>(kPiece);
    std::size_t start = 0;  // libisofs' bytes not yet handed on: [start, end)
    std::size_t end = 0;
    std::int64_t taken = 0;  // bytes taken from libisofs
    bool in_head = true;
    std::atomic<bool> failed{false};
    std::atomic<bool> writer_ended{false};
    std::mutex input_mutex;  // `input` against its release, for a cancel from another thread
    std::thread finisher;

    ~ComposedSource() {
        Settle();
        if (input) burn::burn_source_free(input);
    }

    // Waits for the finisher, if there is one.
    void Settle() {
        if (finisher.joinable()) finisher.join();
    }

    void Finish() {
        unsigned char block[2048];
        if (input->read_xt(input, block, sizeof block) != 0) failed = true;
        writer_ended = true;
        std::lock_guard lock(input_mutex);
        burn::burn_source_free(std::exchange(input, nullptr));
    }

    int Read(unsigned char* out, int want) {
        int got = 0;
        while (got < want && !failed.load(std::memory_order_relaxed)) {
            if (in_head) {
                if (start == end) {
                    const std::int64_t left = head_size - taken;
                    if (left == 0) {
                        in_head = false;
                        finisher = std::thread([this] { Finish(); });
                        continue;
                    }
                    files->StartReading();  // while libisofs' part is handed on
                    const int n = input->read_xt(input, buffer.data(),
                                                 int(std::min<std::int64_t>(kPiece, left)));
                    if (n <= 0) {
                        failed = true;  // libisofs wrote less than its layout said
                        break;
                    }
                    start = 0;
                    end = std::size_t(n);
                    taken += n;
                }
                const std::size_t n = std::min<std::size_t>(want - got, end - start);
                std::memcpy(out + got, buffer.data() + start, n);
                start += n;
                got += int(n);
            } else {
                const int n =
                    files->ReadData(out + got, want - got, [this] { return writer_ended.load(); });
                if (n < 0) failed = true;
                if (n <= 0) break;  // the files' data, and the image, are at their end
                got += n;
            }
        }
        return failed ? -1 : got;
    }

    int Cancel() {
        failed = true;
        files->Stop();
        std::lock_guard lock(input_mutex);
        return input && input->cancel ? input->cancel(input) : 0;
    }
};

int ComposedRead(burn::burn_source* self, unsigned char* buffer, int size) {
    return static_cast<ComposedSource*>(self->data)->Read(buffer, size);
}

off_t ComposedSize(burn::burn_source* self) {
    return static_cast<ComposedSource*>(self->data)->size;
}

int ComposedSetSize(burn::burn_source* self, off_t size) {
    static_cast<ComposedSource*>(self->data)->size = size;
    return 1;
}

void ComposedFree(burn::burn_source* self) {
    auto* composed = static_cast<ComposedSource*>(self->data);
    composed->files->Stop();
    delete composed;
}

int ComposedCancel(burn::burn_source* self) {
    return static_cast<ComposedSource*>(self->data)->Cancel();
}

// A libburn source for the image of which libisofs' source `input` gives the first `head_size`
// bytes (it takes over the caller's reference) and `files` the rest.
burn::burn_source* NewComposedSource(burn::burn_source* input, std::shared_ptr<ImageFiles> files,
                                     std::int64_t head_size) {
    auto* source = static_cast<burn::burn_source*>(std::calloc(1, sizeof(burn::burn_source)));
    if (!source) return nullptr;
    source->refcount = 1;
    source->read_xt = ComposedRead;
    source->get_size = ComposedSize;
    source->set_size = ComposedSetSize;
    source->free_data = ComposedFree;
    source->cancel = ComposedCancel;
    source->data = new ComposedSource{input, std::move(files), head_size, input->get_size(input)};
    source->version = 1;
    return source;
}

}  // namespace

bool InitIsoLibrary() {
    static const bool ok = [] {
        // bit0: leave the process locale alone; names are UTF-8 whatever LANG says.
        if (iso_init_with_flag(1) < 0) return false;
        iso_set_local_charset(const_cast<char*>("UTF-8"), 0);
        // Warnings are queued too: an entry left out of a tree is reported as one.
        iso_set_msgs_severities(const_cast<char*>("WARNING"), const_cast<char*>("NEVER"),
                                const_cast<char*>(""));
        return true;
    }();
    return ok;
}

ImageStream::~ImageStream() {
    if (files_) files_->Stop();
    if (composed_) {
        // libisofs' side of the image goes before the image itself, whoever else holds the source.
        auto* composed = static_cast<burn::burn_source*>(composed_);
        static_cast<ComposedSource*>(composed->data)->Settle();
        // Freeing libisofs' source stops its writer thread and waits for it.
        burn::burn_source_free(composed);
    }
    if (image_) iso_image_unref(image_);
}

int ImageStream::ReadBlock(unsigned char* block) {
    auto* src = static_cast<burn::burn_source*>(composed_);
    if (!src) return -1;
    return src->read_xt(src, block, 2048);
}

void ImageStream::Cancel() {
    auto* src = static_cast<burn::burn_source*>(composed_);
    if (src) src->cancel(src);
}

std::vector<std::string> ImageStream::TakeProblems() {
    std::vector<std::string> texts = problems_->Take();
    // libisofs' own reports are the safety net; our streams name the file, libisofs does not.
    int code = 0, image_id = 0;
    char text[ISO_MSGS_MESSAGE_LEN];
    char severity[80];
    bool ours_seen = !texts.empty();
    while (iso_obtain_msgs(const_cast<char*>("MISHAP"), &code, &image_id, text, severity) == 1) {
        if (image_id != message_id_ || ours_seen) continue;
        texts.push_back(std::string(text));
    }
    return texts;
}

DiscImageBuilder::DiscImageBuilder()
    : problems_(std::make_shared<ImageProblems>()),
      files_(std::make_shared<ImageFiles>(problems_)) {}

DiscImageBuilder::~DiscImageBuilder() {
    if (image_) iso_image_unref(image_);
}

int DiscImageBuilder::Create(const std::string& volume_label) {
    if (!InitIsoLibrary()) return ISO_ERROR;
    const int r = iso_image_new(volume_label.c_str(), &image_);
    if (r < 0) return r;
    iso_tree_set_follow_symlinks(image_, 0);
    iso_tree_set_ignore_special(image_, 1);
    iso_image_set_ignore_aclea(image_, 7);
    return r;
}

bool DiscImageBuilder::Refused(const std::string& path, const struct stat& st) {
    const std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
    if (std::find(refused_.begin(), refused_.end(), id) == refused_.end()) return false;
    source_is_drive_text_ = "Cannot burn \"" + path +
                            "\": it is the file the drive writes to. The disc was not written.";
    return true;
}

int DiscImageBuilder::AddFile(const std::string& name, const std::string& path,
                              std::shared_ptr<FileStream> stream) {
    if (!image_ || !stream) return ISO_NULL_POINTER;
    struct stat recorded {};
    ::fstat(stream->Fd(), &recorded);
    if (Refused(path, recorded)) return ISO_FILE_ERROR;
    IsoStream* iso_stream = files_->NewHeldFileStream(std::move(stream), path);
    if (!iso_stream) return ISO_OUT_OF_MEM;
    IsoFile* file = nullptr;
    const int r =
        iso_image_add_new_file(image_, iso_image_get_root(image_), name.c_str(), iso_stream, &file);
    if (r < 0) {
        iso_stream_unref(iso_stream);  // taken over by the file only on success
        return r;
    }
    files_->Track(iso_stream);
    SetTimes(reinterpret_cast<IsoNode*>(file), recorded);
    return r;
}

// Adds what a folder walk finds to the image as it goes.
class DiscImageBuilder::TreeAdder : public FolderVisitor {
  public:
    TreeAdder(DiscImageBuilder& builder, IsoDir* top) : builder_(builder), stack_{top} {}

    bool File(const std::string& path, const char* name, const struct stat& st) override {
        if (builder_.Refused(path, st)) return Fail(ISO_FILE_ERROR);
        if (!CanRead(path, st)) {
            builder_.unreadable_text_ = "Cannot read \"" + path + "\": " + std::strerror(EACCES);
            result_ = ISO_FILE_ACCESS_DENIED;
            return false;
        }
        IsoStream* iso_stream = builder_.files_->NewPathFileStream(path, st);
        if (!iso_stream) return Fail(ISO_OUT_OF_MEM);
        IsoFile* node = nullptr;
        const int r =
            iso_image_add_new_file(builder_.image_, stack_.back(), name, iso_stream, &node);
        if (r < 0) {
            iso_stream_unref(iso_stream);  // taken over by the file only on success
            return Fail(r);
        }
        builder_.files_->Track(iso_stream);
        SetTimes(reinterpret_cast<IsoNode*>(node), st);
        return true;
    }
    bool EnterFolder(const std::string&, const char* name, const struct stat& st) override {
        IsoDir* dir = nullptr;
        const int r = iso_image_add_new_dir(builder_.image_, stack_.back(), name, &dir);
        if (r < 0) return Fail(r);
        iso_node_set_mtime(reinterpret_cast<IsoNode*>(dir), st.st_mtim.tv_sec);
        stack_.push_back(dir);
        return true;
    }
    void LeaveFolder() override { stack_.pop_back(); }
    bool Unreadable(const std::string& path, int error) override {
        builder_.unreadable_text_ = "Cannot read \"" + path + "\": " + std::strerror(error);
        result_ = ISO_FILE_ACCESS_DENIED;
        return false;
    }
    int Result() const { return result_; }

  private:
    bool Fail(int code) {
        result_ = code;
        return false;
    }
    DiscImageBuilder& builder_;
    std::vector<IsoDir*> stack_;
    int result_ = 1;
};

int DiscImageBuilder::AddTree(const std::string& path, const std::function<bool()>& stop,
                              bool* stopped) {
    *stopped = false;
    if (!image_) return ISO_NULL_POINTER;
    IsoDir* top = iso_image_get_root(image_);
    const std::string name = DisplayNameOf(path);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return errno == ENOENT ? ISO_FILE_DOESNT_EXIST : ISO_FILE_ACCESS_DENIED;
    if (!name.empty()) {
        const int r = iso_image_add_new_dir(image_, top, name.c_str(), &top);
        if (r < 0) return r;
        iso_node_set_mtime(reinterpret_cast<IsoNode*>(top), st.st_mtim.tv_sec);
    }
    TreeAdder adder(*this, top);
    const WalkResult walk = WalkFolder(path, adder, stop);
    if (walk.open_error == ENOENT) return ISO_FILE_DOESNT_EXIST;
    if (walk.open_error) {
        unreadable_text_ = "Cannot read \"" + path + "\": " + std::strerror(walk.open_error);
        return ISO_FILE_ACCESS_DENIED;
    }
    if (adder.Result() < 0) return adder.Result();
    *stopped = !walk.complete;
    return 1;
}

int DiscImageBuilder::CreateResult(std::uint32_t start_block, std::unique_ptr<ImageStream>* out) {
    if (!image_) return ISO_NULL_POINTER;
    IsoWriteOpts* opts = nullptr;
    int r = iso_write_opts_new(&opts, 0);
    if (r < 0) return r;
    // Level 3 names and files of 4 GiB and more; Joliet for the names Windows reads.
    iso_write_opts_set_iso_level(opts, 3);
    iso_write_opts_set_joliet(opts, 1);
    // Without these libisofs leaves out whatever lies deeper than 8 folders or past 255
    // characters of ISO 9660 path, and past 240 characters of Joliet path, and cuts Joliet
    // names at 64 characters. Long Joliet names go to 103 characters, as other burning programs
    // allow; names without an extension get no dot added in Joliet ("noext", not "noext.").
    iso_write_opts_set_allow_deep_paths(opts, 1);
    iso_write_opts_set_allow_longer_paths(opts, 1);
    iso_write_opts_set_joliet_longer_paths(opts, 1);
    iso_write_opts_set_joliet_long_names(opts, 1);
    iso_write_opts_set_no_force_dots(opts, 2);
    iso_write_opts_set_rockridge(opts, 0);
    iso_write_opts_set_omit_version_numbers(opts, 2);  // Joliet names without ";1"
    iso_write_opts_set_appendable(opts, 0);
    iso_write_opts_set_ms_block(opts, start_block);
    // libisofs' buffer takes all it writes of a large tree at once, so that its writer thread
    // comes to the files, and names them, early.
    iso_write_opts_set_fifo_size(opts, kFifoBlocks);
    ::burn_source* source = nullptr;
    files_->BeginLayout();
    r = iso_image_create_burn_source(image_, opts, &source);
    iso_write_opts_free(opts);
    if (r < 0) return r;

    auto stream = std::unique_ptr<ImageStream>(new ImageStream());
    stream->image_ = std::exchange(image_, nullptr);
    auto* src = reinterpret_cast<burn::burn_source*>(source);
    stream->size_ = src->get_size(src);
    stream->message_id_ = iso_image_get_msg_id(stream->image_);
    stream->problems_ = problems_;
    stream->files_ = files_;
    const std::int64_t head_size = stream->size_ - files_->DataSize();
    stream->composed_ = head_size >= 0 ? NewComposedSource(src, files_, head_size) : nullptr;
    if (!stream->composed_) {
        burn::burn_source_free(src);
        return ISO_ASSERT_FAILURE;
    }
    // libisofs has built its trees: an entry it left out of one fails the image.
    const std::vector<IsoReport> left_out = TakeLeftOutReports(stream->message_id_, *problems_);
    if (!left_out.empty()) {
        left_out_text_ = left_out.front().text;
        return left_out.front().code;  // the stream goes, and stops libisofs' writer
    }
    *out = std::move(stream);
    return r;
}

namespace {
// The full libisofs code of a queued report that an entry was left out of a tree, else 0. The
// queue keeps only the low 16 bits of a code.
int LeftOutCode(int queued) {
    for (const unsigned full : {ISO_FILE_IMGPATH_WRONG,  // path too long or too deep
                                ISO_FILE_IGNORED,        // a kind of file the tree cannot hold
                                ISO_FILE_CANT_ADD, ISO_FILE_TOO_BIG}) {
        if ((static_cast<unsigned>(queued) & 0xFFFF) == (full & 0xFFFF))
            return static_cast<int>(full);
    }
    return 0;
}
}  // namespace

std::vector<IsoReport> TakeLeftOutReports(int image_id, ImageProblems& problems) {
    static const int mishap = [] {
        int level = 0;
        iso_text_to_sev(const_cast<char*>("MISHAP"), &level);
        return level;
    }();
    std::vector<IsoReport> left_out;
    int code = 0, id = 0, level = 0;
    char text[ISO_MSGS_MESSAGE_LEN];
    char severity[80];
    while (iso_obtain_msgs(const_cast<char*>("ALL"), &code, &id, text, severity) == 1) {
        if (id != image_id) continue;
        if (const int full = LeftOutCode(code)) {
            left_out.push_back({full, text});
            continue;
        }
        iso_text_to_sev(severity, &level);
        if (level >= mishap) problems.Add(text);
    }
    return left_out;
}

}  // namespace vz
