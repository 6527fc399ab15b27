// The items of the burner's file list: a single file, or a whole folder tree. Each knows its path,
// its name on screen and in the disc image, and the space it takes on a disc.
//
// Items are made on any thread and then only read; the dialog owns them (shared with a running
// burn, which reads them while the dialog's inputs are disabled).
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vz {

// Space a file of `size` bytes takes on a disc: nothing for an empty file, otherwise whole
// 2048-byte blocks plus one more (a file of exactly 4096 bytes counts 6144).
std::uint64_t SizeOnDisc(std::uint64_t size);

// The last component of a path ("/a/b.txt" -> "b.txt"); the whole text when it has no slash, and
// "" for the root folder.
std::string DisplayNameOf(const std::string& path);

// Opens a regular file for reading without ever waiting: the open does not block (a FIFO or a
// device put in the file's place would hold the caller for good), and anything but a regular
// file is refused with EINVAL. Returns the descriptor (close-on-exec), or -1 with errno set.
int OpenRegularFile(const std::string& path);

// A read stream on one file, opened once and kept open until the last holder lets go, so an
// image reads the file that was opened even if its name is reused while the image is made.
class FileStream {
  public:
    // Opens the regular file for reading (OpenRegularFile); nullptr with the reason in *error
    // when it cannot.
    static std::shared_ptr<FileStream> Open(const std::filesystem::path& path, std::string* error);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    int Fd() const { return fd_; }
    // The file's status when it was opened.
    const struct stat& Status() const { return status_; }

  private:
    FileStream(int fd, const struct stat& st) : fd_(fd), status_(st) {}
    int fd_;
    struct stat status_;
};

class CBaseObject {
  public:
    explicit CBaseObject(std::filesystem::path path);
    virtual ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    const std::filesystem::path& GetPath() const { return path_; }
    virtual std::string GetDisplayName() const;
    virtual std::uint64_t GetSizeOnDisc() const = 0;

  private:
    std::filesystem::path path_;
};

class CFileObject : public CBaseObject {
  public:
    // A file the user chose: its size is read afresh each time it is asked for.
    explicit CFileObject(std::filesystem::path path);
    // A file found by a folder scan, with the status the scan read.
    CFileObject(std::filesystem::path path, const struct stat& scanned);

    std::uint64_t GetSizeOnDisc() const override;
    // The status the scan read, when the item came from one.
    const std::optional<struct stat>& ScannedStatus() const { return scanned_; }

    // Opens the read stream on first use and keeps it; later calls return the same stream while
    // the path still names the file it reads, else open what the path names now. nullptr (with
    // the reason in *error) when it cannot be opened; a later call tries again. Called by one
    // thread at a time.
    std::shared_ptr<FileStream> GetStream(std::string* error = nullptr);

  private:
    std::optional<struct stat> scanned_;
    std::shared_ptr<FileStream> stream_;
};

// Receives what WalkFolder finds: a folder's files first, then each subfolder between
// EnterFolder and LeaveFolder. Returning false stops the walk.
class FolderVisitor {
  public:
    virtual ~FolderVisitor() = default;
    virtual bool File(const std::string& path, const char* name, const struct stat& status) = 0;
    virtual bool EnterFolder(const std::string& path, const char* name,
                             const struct stat& status) = 0;
    virtual void LeaveFolder() = 0;
    // An entry below the walked folder that exists but cannot be read: a folder that cannot be
    // opened or listed, or an entry whose status cannot be read (`error` is the errno).
    // Returning false stops the walk; by default the walk goes on without the entry.
    virtual bool Unreadable(const std::string& path, int error) {
        (void)path;
        (void)error;
        return true;
    }
};

struct WalkResult {
    int open_error = 0;      // errno of opening the folder itself, 0 when it was read
    bool complete = true;    // false when stop() or the visitor ended the walk
    std::int64_t mtime = 0;  // modification time of the folder itself
};

// Walks the tree below `path` by the rules described at CDirObject, calling stop() between
// entries.
WalkResult WalkFolder(const std::string& path, FolderVisitor& visitor,
                      const std::function<bool()>& stop = {});

// A folder and everything below it, read when the object is made. The scan takes every entry,
// hidden ones too, in the order the folder lists them; a symbolic link counts as the regular file
// or folder it leads to (links that lead nowhere are left out). It skips special files (FIFOs,
// sockets, devices) and entries that vanish while it reads, leaves out what it may not read (the
// burn refuses such a folder: the visitor hears of each), and never enters a folder that is
// already open above it (a link or bind mount leading back up).
class CDirObject : public CBaseObject {
  public:
    // Scans at once. When stop() turns true the scan ends early and Complete() is false.
    explicit CDirObject(std::filesystem::path path, std::function<bool()> stop = {});
    ~CDirObject() override;

    // The sum of the children's sizes on disc, as scanned; the folders themselves add nothing.
    std::uint64_t GetSizeOnDisc() const override { return size_on_disc_; }

    const std::vector<std::unique_ptr<CDirObject>>& Folders() const { return folders_; }
    const std::vector<std::unique_ptr<CFileObject>>& Files() const { return files_; }
    // Modification time of the folder itself (0 when it could not be read).
    std::int64_t MTime() const { return mtime_; }
    bool Complete() const { return complete_; }
    // errno of opening the folder itself, 0 when it was read.
    int OpenError() const { return open_error_; }

  private:
    class Builder;
    CDirObject(std::filesystem::path path, std::int64_t mtime);

    std::vector<std::unique_ptr<CDirObject>> folders_;
    std::vector<std::unique_ptr<CFileObject>> files_;
    std::uint64_t size_on_disc_ = 0;
    std::int64_t mtime_ = 0;
    bool complete_ = true;
    int open_error_ = 0;
};

}  // namespace vz
