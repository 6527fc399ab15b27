// The streams through which libisofs reads the files of an image, and the read-ahead that keeps
// small files off the critical path of libisofs' writer thread.
//
// Each stream checks that its file is still what the image was built from; a file that changed,
// shrank, grew or could not be read becomes a problem of the image (ImageProblems).
#pragma once

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "burner/burn_items.h"

typedef struct iso_stream IsoStream;

namespace vz {

// Problems met while the image data was produced. Shared by the image's streams (which run on
// libisofs' writer thread and the read-ahead threads) and the reader of the image.
class ImageProblems {
  public:
    void Add(std::string text);
    std::vector<std::string> Take();

  private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
};

// Reads small files on a few threads of its own, in the order libisofs' writer takes them (the
// tree's order, which is the order of the paths), a bounded distance ahead of it. The writer
// then finds their bytes in memory; a file it reaches first it reads itself.
class FileReadAhead {
  public:
    FileReadAhead();
    ~FileReadAhead();  // stops the threads
    FileReadAhead(const FileReadAhead&) = delete;
    FileReadAhead& operator=(const FileReadAhead&) = delete;

    // Takes a stream made by NewPathFileStream into the read-ahead, once libisofs holds it.
    void Track(IsoStream* stream);
    // Starts reading the tracked streams' files.
    void Start();
    // Stops and waits for the threads. Call before the streams are freed.
    void Stop();

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
};

// A stream reading through a stream the item holds open.
IsoStream* NewHeldFileStream(std::shared_ptr<FileStream> held, const std::string& path,
                             std::shared_ptr<ImageProblems> problems);
// A stream opening `path` when libisofs reaches it; `recorded` is the status from the scan.
IsoStream* NewPathFileStream(const std::string& path, const struct stat& recorded,
                             std::shared_ptr<ImageProblems> problems);

}  // namespace vz
