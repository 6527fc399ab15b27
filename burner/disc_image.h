// ISO 9660 + Joliet images made by libisofs from the burner's items, and the stream of image data
// that a writer reads.
//
// Files enter the image as streams of our own (ImageFiles): a file item reads through the stream it
// holds open, a file found in a folder is opened by path when its turn comes. libisofs lays the
// image out and writes all but the files' data; the image's reader takes that, then the files'
// data, which ImageFiles reads. Each file is checked against what the image was built from; a
// file that changed, shrank, grew or could not be read is recorded as a problem of the image, so
// a writer never reports success for a disc that lacks or zero-fills a file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "burner/burn_items.h"
#include "burner/image_file_stream.h"

struct Iso_Image;
struct Iso_Dir;

namespace vz {

// The data of a finished image. Read by one thread; the destructor stops the production (if it
// still runs) and frees the image.
class ImageStream {
  public:
    ~ImageStream();
    ImageStream(const ImageStream&) = delete;
    ImageStream& operator=(const ImageStream&) = delete;

    std::int64_t Size() const { return size_; }
    // Reads the next 2048-byte block; returns 2048, 0 at the end, or < 0 on failure. (Reads of
    // other sizes can lose the image's last partial chunk.)
    int ReadBlock(unsigned char* block);
    // libburn's data source for this image (a burn::burn_source*; the writer takes its own
    // reference). Not to be mixed with ReadBlock.
    void* BurnSource() const { return composed_; }
    // Stops the production early; later reads fail.
    void Cancel();
    // Texts of the problems seen so far (files that changed or could not be read, and libisofs
    // reports of MISHAP and worse), each once. Call after the data has been read.
    std::vector<std::string> TakeProblems();

  private:
    friend class DiscImageBuilder;
    ImageStream() = default;
    Iso_Image* image_ = nullptr;
    void* composed_ = nullptr;  // the whole image: libisofs' part, then the files' data
    std::int64_t size_ = 0;
    int message_id_ = 0;
    std::shared_ptr<ImageProblems> problems_;
    std::shared_ptr<ImageFiles> files_;
};

// Builds one image. Results are libisofs codes: >= 0 success, < 0 failure.
class DiscImageBuilder {
  public:
    DiscImageBuilder();
    ~DiscImageBuilder();
    DiscImageBuilder(const DiscImageBuilder&) = delete;
    DiscImageBuilder& operator=(const DiscImageBuilder&) = delete;

    // Makes the empty image with its volume name.
    int Create(const std::string& volume_label);
    // Files the image must not take (device, inode): the file the drive writes to. AddFile and
    // AddTree fail on them with SourceIsDriveText().
    void RefuseFiles(std::vector<std::pair<dev_t, ino_t>> files) { refused_ = std::move(files); }
    // After AddFile or AddTree failed so: "Cannot burn \"<path>\": it is the file the drive
    // writes to. ..."
    const std::string& SourceIsDriveText() const { return source_is_drive_text_; }
    // A file of the image root named `name`, read through `stream` (opened on `path`).
    int AddFile(const std::string& name, const std::string& path,
                std::shared_ptr<FileStream> stream);
    // A folder of the root named after the folder at `path`, holding its whole tree as it is
    // now, read by the rules of the list's folder scan (the root folder "/", which has no
    // name, gives its contents to the root). *stopped tells whether stop() ended the walk.
    // Fails when the folder itself cannot be read.
    int AddTree(const std::string& path, const std::function<bool()>& stop, bool* stopped);
    // After AddTree failed on a file or folder this process may not read: "Cannot read
    // \"<path>\": ...".
    const std::string& UnreadableFileText() const { return unreadable_text_; }
    // Starts producing the image for a disc on which it begins at `start_block`. Fails when
    // libisofs leaves an entry out of one of the image's trees.
    int CreateResult(std::uint32_t start_block, std::unique_ptr<ImageStream>* out);
    // After CreateResult failed so: libisofs' report of the first entry it left out.
    const std::string& LeftOutText() const { return left_out_text_; }

  private:
    class TreeAdder;

    Iso_Image* image_ = nullptr;
    std::shared_ptr<ImageProblems> problems_;
    std::shared_ptr<ImageFiles> files_;
    // True (with the text set) when `st` is a refused file, reached at `path`.
    bool Refused(const std::string& path, const struct stat& st);

    std::vector<std::pair<dev_t, ino_t>> refused_;
    std::string unreadable_text_;
    std::string left_out_text_;
    std::string source_is_drive_text_;
};

// One libisofs report: its code and text.
struct IsoReport {
    int code;
    std::string text;
};

// Takes every message from libisofs' queue. Returns the reports of image `image_id` (its message
// id) that an entry was left out of one of its trees; the image's other reports of MISHAP and worse
// go to `problems`.
std::vector<IsoReport> TakeLeftOutReports(int image_id, ImageProblems& problems);

// Sets libisofs up once per process (UTF-8 names whatever the locale; messages queued, not
// printed). True when it is usable.
bool InitIsoLibrary();

}  // namespace vz
