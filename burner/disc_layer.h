// The burner's disc layer: a device list, one recorder per drive, and a data writer that writes an
// image with progress reports. Each object keeps the last result code and, where it has one, an
// English error text that callers show as it stands.
//
// The interfaces let the burn thread run against the libburn back-end (disc_layer_libburn.h) or a
// fake in tests. Objects are used by one thread at a time; the writer calls the progress sink on
// the thread that called Burn().
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vz {

// Result codes in the HRESULT style: negative is a failure. Codes from libisofs (0xE830....) pass
// through unchanged; the ones below are the disc layer's own.
using HResult = std::int32_t;
constexpr HResult kOk = 0;
constexpr HResult MakeHResult(std::uint32_t bits) { return static_cast<HResult>(bits); }
constexpr HResult kErrFail = MakeHResult(0x80004005);              // unspecified failure
constexpr HResult kErrInvalidArg = MakeHResult(0x80070057);        // bad argument (client name)
constexpr HResult kErrLibrary = MakeHResult(0x80BB0001);           // libburn/libisofs unusable
constexpr HResult kErrNoDevice = MakeHResult(0x80BB0002);          // unknown drive address
constexpr HResult kErrDriveBusy = MakeHResult(0x80BB0003);         // another owner holds the drive
constexpr HResult kErrNoMedia = MakeHResult(0x80BB0004);           // no disc in the drive
constexpr HResult kErrMediaNotWritable = MakeHResult(0x80BB0005);  // closed, read-only, unusable
constexpr HResult kErrMediaTooSmall = MakeHResult(0x80BB0006);     // image larger than free space
constexpr HResult kErrNoNextAddress = MakeHResult(0x80BB0007);     // appendable, address unknown
constexpr HResult kErrCancelled = MakeHResult(0x80BB0008);         // the write was cancelled
constexpr HResult kErrWriteFailed = MakeHResult(0x80BB0009);       // the drive failed the write
constexpr HResult kErrSourceDamaged = MakeHResult(0x80BB000A);     // a file changed or went unread
constexpr HResult kErrNotSupported = MakeHResult(0x80BB000B);      // the drive cannot write
constexpr HResult kErrSourceIsDrive = MakeHResult(0x80BB000C);     // a source is the drive's file

// The client name given to the disc layer.
inline constexpr const char* kClientName = "BurnCD";

// Writer actions reported with progress.
enum WriteAction : int {
    kActionValidatingMedia = 0,
    kActionFormattingMedia = 1,
    kActionInitializingHardware = 2,
    kActionCalibratingPower = 3,
    kActionWritingData = 4,
    kActionFinalization = 5,
    kActionCompleted = 6,
};

// One progress report, as the writer's sink sends it.
struct BurnProgressRecord {
    std::int32_t elapsed_time = 0;  // seconds
    std::int32_t remaining_time = 0;
    std::int32_t total_time = 0;
    std::int32_t start_lba = 0;
    std::int32_t sector_count = 0;
    std::int32_t last_read_lba = 0;
    std::int32_t last_written_lba = 0;
    std::int32_t total_system_buffer = 0;
    std::int32_t used_system_buffer = 0;
    std::int32_t free_system_buffer = 0;
    bool operator==(const BurnProgressRecord&) const = default;
};

// Receives the writer's progress; returns false to cancel the write.
using ProgressSink = std::function<bool(int action, const BurnProgressRecord& record)>;

// Media types (the table of the dialog) and their numbers.
enum MediaType : int {
    kMediaUnknown = 0,
    kMediaCdRom = 1,
    kMediaCdR = 2,
    kMediaCdRw = 3,
    kMediaDvdRom = 4,
    kMediaDvdRam = 5,
    kMediaDvdPlusR = 6,
    kMediaDvdPlusRw = 7,
    kMediaDvdPlusRDualLayer = 8,
    kMediaDvdDashR = 9,
    kMediaDvdDashRw = 10,
    kMediaDvdDashRDualLayer = 11,
    kMediaDisk = 12,  // random-access writes (a disk, or a file standing in for a disc)
    kMediaDvdPlusRwDualLayer = 13,
    kMediaHdDvdRom = 14,
    kMediaHdDvdR = 15,
    kMediaHdDvdRam = 16,
    kMediaBdRom = 17,
    kMediaBdR = 18,
    kMediaBdRe = 19,
};

class ImageStream;

class IDiscMaster {
  public:
    virtual ~IDiscMaster() = default;
    // Reaches the disc libraries and finds the drives; false with the error text when none can
    // be written to.
    virtual bool Initialize() = 0;
    virtual int GetDeviceCount() = 0;
    // The unique id of a drive, or "" with the error text.
    virtual std::string GetDeviceId(int index) = 0;
    virtual const std::string& GetErrorText() const = 0;
    virtual HResult GetLastResult() const = 0;
};

class IDiscRecorder {
  public:
    virtual ~IDiscRecorder() = default;
    virtual bool Initialize(const std::string& unique_id) = 0;
    virtual const std::string& GetUniqueId() const = 0;
    virtual int GetVolumePathCount() const = 0;
    virtual std::string GetVolumePath(int index) const = 0;  // "" out of range
    virtual std::string GetProductId() const = 0;
    virtual std::string GetExclusiveAccessOwner() = 0;  // "" when unknown
    // The client name must have 1 to 63 characters, each a letter, a digit, or one of
    // " ,-.:;_"; otherwise false without asking the drive.
    virtual bool AcquireExclusiveAccess(bool force, const std::string& client_name) = 0;
    virtual bool ReleaseExclusiveAccess() = 0;
    virtual bool EjectMedia() = 0;
    virtual HResult GetLastResult() const = 0;
};

class IDiscFormatData {
  public:
    virtual ~IDiscFormatData() = default;
    virtual bool Initialize(IDiscRecorder* recorder, const std::string& client_name) = 0;
    virtual int GetSupportedMediaTypeCount() const = 0;
    virtual int GetSupportedMediaType(int index) const = 0;  // 0 out of range
    virtual int GetCurrentPhysicalMediaType() = 0;           // kMediaUnknown when unknown
    // The block at which the image must start: 0 on blank media, the next writable address on
    // appendable media. False (with the error text) when it cannot be found.
    virtual bool GetImageStartBlock(std::uint32_t* block) = 0;
    virtual void SetCloseMedia(bool close) = 0;
    // Writes the image, blocking until the write has ended and calling the sink with progress.
    // False without a text when there is no drive, stream or sink; otherwise true, with the
    // write's result in GetLastResult() and the error text set when it failed.
    virtual bool Burn(ImageStream* stream, const ProgressSink& sink) = 0;
    virtual HResult GetLastResult() const = 0;
    virtual const std::string& GetErrorText() const = 0;
};

// Makes the objects above; one per back-end.
class IDiscLayer {
  public:
    virtual ~IDiscLayer() = default;
    virtual std::unique_ptr<IDiscMaster> NewMaster() = 0;
    virtual std::unique_ptr<IDiscRecorder> NewRecorder() = 0;
    virtual std::unique_ptr<IDiscFormatData> NewFormatData() = 0;
};

// True when a client name is acceptable (see AcquireExclusiveAccess).
bool IsValidClientName(const std::string& name);

// "0x%08x" of a code, as the error texts show it.
std::string HexCode(HResult code, bool upper = false);

}  // namespace vz
