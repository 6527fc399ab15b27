// The disc layer over libburn: real optical drives found by libburn's scan, plus file-backed
// pseudo-drives ("stdio:" drives, each a plain file) named in the environment variable
// BURNER_STDIO_DRIVES as a colon-separated list of paths.
//
// libburn keeps one drive list per process; every call that changes it goes through one mutex,
// so the objects may be used on the main thread and on the burn thread (one object per thread).
// Exclusive access to a file-backed drive is also a lock (flock) on its file, so that a burn in
// another process finds the drive busy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "burner/disc_layer.h"

namespace vz {

inline constexpr const char* kStdioDrivesVariable = "BURNER_STDIO_DRIVES";

// The libburn back-end; lives for the whole process.
IDiscLayer& LibburnDiscLayer();

struct LibburnDrive;

class CDiscMaster : public IDiscMaster {
  public:
    bool Initialize() override;
    int GetDeviceCount() override;
    std::string GetDeviceId(int index) override;
    const std::string& GetErrorText() const override { return error_text_; }
    HResult GetLastResult() const override { return last_result_; }

  private:
    bool initialized_ = false;
    std::vector<std::string> ids_;
    HResult last_result_ = kOk;
    std::string error_text_;
};

class CDiscRecorder : public IDiscRecorder {
  public:
    CDiscRecorder();
    ~CDiscRecorder() override;

    bool Initialize(const std::string& unique_id) override;
    const std::string& GetUniqueId() const override { return unique_id_; }
    int GetVolumePathCount() const override { return static_cast<int>(volume_paths_.size()); }
    std::string GetVolumePath(int index) const override;
    std::string GetProductId() const override { return product_id_; }
    std::string GetExclusiveAccessOwner() override;
    bool AcquireExclusiveAccess(bool force, const std::string& client_name) override;
    bool ReleaseExclusiveAccess() override;
    bool EjectMedia() override;
    HResult GetLastResult() const override { return last_result_; }

    // For the writer: the grabbed drive (burn::burn_drive*), or null without exclusive access.
    void* GrabbedDrive() const;
    bool IsPseudoDrive() const { return pseudo_; }

  private:
    bool initialized_ = false;
    bool pseudo_ = false;
    std::string unique_id_;
    std::string product_id_;
    std::vector<std::string> volume_paths_;
    // Takes the lock that keeps other processes off a file-backed drive; false when another
    // holds it.
    bool LockPseudoDrive();
    void UnlockPseudoDrive();

    std::unique_ptr<LibburnDrive> grabbed_;
    int lock_fd_ = -1;           // open on a file-backed drive's file while it is held
    bool created_file_ = false;  // the lock made that file
    bool eject_on_release_ = false;
    HResult last_result_ = kOk;
};

class CDiscFormatData : public IDiscFormatData {
  public:
    bool Initialize(IDiscRecorder* recorder, const std::string& client_name) override;
    int GetSupportedMediaTypeCount() const override {
        return static_cast<int>(media_types_.size());
    }
    int GetSupportedMediaType(int index) const override;
    int GetCurrentPhysicalMediaType() override;
    bool GetImageStartBlock(std::uint32_t* block) override;
    void SetCloseMedia(bool close) override { close_media_ = close; }
    bool Burn(ImageStream* stream, const ProgressSink& sink) override;
    HResult GetLastResult() const override { return last_result_; }
    const std::string& GetErrorText() const override { return error_text_; }

  private:
    void Fail(HResult code, std::string text);
    // Writes the image onto the drive: checks the disc, sets the write up, starts it (retrying
    // while libburn is still busy with a previous write) and reports its progress until it ends.
    HResult Write(void* drive, ImageStream& stream, const ProgressSink& sink);
    // After a write to a drive that is a regular file: cuts the file to the image after a good
    // write, and says that the file is partial after a cancelled one that wrote into it.
    HResult FinishImageFile(const std::string& file, HResult result, std::int64_t image_size,
                            bool partial);

    CDiscRecorder* recorder_ = nullptr;
    std::vector<int> media_types_;
    bool close_media_ = true;
    std::string failure_reason_;  // why the last Write failed, as libburn told it
    HResult last_result_ = kOk;
    std::string error_text_;
};

// The media type of an MMC profile (libburn's profile numbers; 0xffff is a stdio file).
int MediaTypeOfProfile(int profile);
// Whether libburn can write media of that profile.
bool IsWritableProfile(int profile);

}  // namespace vz
