// The files of an image: the streams through which libisofs lays them out, and the reading of
// their data into the image.
//
// libisofs builds the image's layout and writes everything but the files' data (volume
// descriptors, folder records, path tables) through its own buffer. The files' data does not pass
// through it: once the layout is made, libisofs' writer thread sees every file as empty and only
// names, in image order, the files it would write. A few threads of ours read those files in that
// order, a bounded distance ahead, into one buffer, from which the image's reader takes them
// (ReadData) after libisofs' part. So each byte of a file is read once by the system and copied
// once more, into the writer's block, and no thread waits but on a condition.
//
// Each file is checked against what the image was built from; a file that changed, shrank, grew
// or could not be read becomes a problem of the image (ImageProblems).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "burner/burn_items.h"

typedef struct iso_stream IsoStream;

namespace vz {

// Problems met while the image data was produced. Shared by the reading threads and the reader
// of the image.
class ImageProblems {
  public:
    void Add(std::string text);
    std::vector<std::string> Take();

  private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
};

// The files of one image. Made and filled by the image's builder; after the layout, read by the
// image's reader (one thread) while our reading threads and libisofs' writer thread run.
class ImageFiles {
  public:
    explicit ImageFiles(std::shared_ptr<ImageProblems> problems);
    ~ImageFiles();  // stops the reading threads
    ImageFiles(const ImageFiles&) = delete;
    ImageFiles& operator=(const ImageFiles&) = delete;

    // A stream reading through a stream the item holds open.
    IsoStream* NewHeldFileStream(std::shared_ptr<FileStream> held, const std::string& path);
    // A stream opening `path` when its data is read; `recorded` is the status from the scan.
    IsoStream* NewPathFileStream(const std::string& path, const struct stat& recorded);
    // Counts a stream made above as part of the image, once libisofs holds it.
    void Track(IsoStream* stream);

    // Called on the thread that makes libisofs' source, just before it does: the layout made on
    // this thread sees the files' sizes, libisofs' writer thread sees them empty.
    void BeginLayout();
    // The bytes the files' data takes in the image: each distinct file once, in whole blocks.
    std::int64_t DataSize() const;

    // The reader's side. Starts reading the files' data ahead, as libisofs' writer names them
    // (after it has written its part); ReadData starts it too.
    void StartReading();
    // Copies the next `size` bytes of the files' data into `out`, waiting
    // for them; returns the count (less only at the end of the data), or -1 once stopped or
    // when libisofs' writer has ended without naming the files (`writer_ended` tells).
    int ReadData(unsigned char* out, int size, const std::function<bool()>& writer_ended);
    // Stops the reading threads and any wait; later reads fail. Any thread.
    void Stop();

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace vz
