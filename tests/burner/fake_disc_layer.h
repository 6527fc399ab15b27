// A disc layer for tests: drives described by a table, every call written to a log, and a writer
// that reads the whole image (as a drive would) into memory or a file.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "burner/disc_image.h"
#include "burner/disc_layer.h"

namespace vz::testing {

// One drive as the fakes see it. The fields set what each query returns, and the flags choose
// which step fails, so a test picks a failure by setting a flag.
struct FakeDrive {
    std::string id;
    std::string product = "FAKE DVDRW";
    std::vector<std::string> volume_paths = {"/dev/sr9"};
    std::vector<int> media_types = {kMediaCdR, kMediaCdRw, kMediaDvdPlusR, kMediaDvdDashR};
    int current_media = kMediaDvdPlusR;
    // When true, FakeRecorder::Initialize fails with kErrNoDevice and leaves the recorder without
    // a drive.
    bool recorder_init_fails = false;
    bool acquire_fails = false;
    std::string owner;  // reported while acquire fails
    bool format_init_fails = false;
    bool start_block_fails = false;
    // GetImageStartBlock returns this unless start_block_fails is set, in which case it reports
    // kErrNoNextAddress.
    std::uint32_t start_block = 0;
    // Becomes the format data's last result after a burn the sink did not cancel. A negative value
    // skips finalization and sets the error text.
    HResult write_result = kOk;
    // Runs before the writer starts reading the image (to change files under it).
    std::function<void()> before_write;
};

// The objects made here keep a reference to this layer and write into its log and image fields, so
// the layer must outlive every master, recorder and format data it hands out.
class FakeDiscLayer : public IDiscLayer {
  public:
    std::vector<FakeDrive> drives;
    bool master_init_fails = false;
    std::string master_error = "There were no writable devices detected!";
    // Entries in call order: "init:<id>", "acquire", "release", "eject" and "burn".
    std::vector<std::string> log;
    std::string image;                 // the bytes of the last write
    std::filesystem::path image_file;  // when set, the last write also goes there
    // Burn clears this and then records every action passed to the sink, including one the sink
    // refused.
    std::vector<int> actions_sent;     // what the writer reported to its sink
    bool close_media_seen = false;

    // Linear search that returns the first drive with a matching id, so a duplicate id hides later
    // entries. Returns nullptr when no id matches. The pointer points into the vector, so drives
    // must not grow while a recorder or format data holds it.
    FakeDrive* Find(const std::string& id) {
        for (auto& d : drives)
            if (d.id == id) return &d;
        return nullptr;
    }

    std::unique_ptr<IDiscMaster> NewMaster() override;
    std::unique_ptr<IDiscRecorder> NewRecorder() override;
    std::unique_ptr<IDiscFormatData> NewFormatData() override;
};

class FakeMaster : public IDiscMaster {
  public:
    explicit FakeMaster(FakeDiscLayer& layer) : layer_(layer) {}
    // An empty drive table fails like an explicit master_init_fails, with master_error as the
    // text.
    bool Initialize() override {
        if (layer_.master_init_fails || layer_.drives.empty()) {
            error_ = layer_.master_error;
            return false;
        }
        return true;
    }
    int GetDeviceCount() override { return static_cast<int>(layer_.drives.size()); }
    // at() throws std::out_of_range for an index outside the table.
    std::string GetDeviceId(int index) override { return layer_.drives.at(index).id; }
    const std::string& GetErrorText() const override { return error_; }
    // This is kOk even after a failed Initialize, so callers read the reason from GetErrorText.
    HResult GetLastResult() const override { return kOk; }

  private:
    FakeDiscLayer& layer_;
    std::string error_;
};

class FakeRecorder : public IDiscRecorder {
  public:
    explicit FakeRecorder(FakeDiscLayer& layer) : layer_(layer) {}
    // The id is kept and logged even when initialization fails, so GetUniqueId still reports the
    // id that was asked for.
    bool Initialize(const std::string& id) override {
        id_ = id;
        layer_.log.push_back("init:" + id);
        drive_ = layer_.Find(id);
        if (!drive_ || drive_->recorder_init_fails) {
            last_ = kErrNoDevice;
            drive_ = nullptr;
            return false;
        }
        return true;
    }
    const std::string& GetUniqueId() const override { return id_; }
    int GetVolumePathCount() const override {
        return drive_ ? static_cast<int>(drive_->volume_paths.size()) : 0;
    }
    // Needs a successful Initialize, and at() throws for any i at or past GetVolumePathCount().
    std::string GetVolumePath(int i) const override { return drive_->volume_paths.at(i); }
    std::string GetProductId() const override { return drive_ ? drive_->product : ""; }
    std::string GetExclusiveAccessOwner() override { return drive_ ? drive_->owner : ""; }
    // The force flag is ignored. The attempt is logged before the checks, so a failure still
    // appears as "acquire". A client name that IsValidClientName rejects, or a drive set to fail,
    // gives kErrDriveBusy.
    bool AcquireExclusiveAccess(bool force, const std::string& client) override {
        layer_.log.push_back("acquire");
        if (!IsValidClientName(client) || drive_->acquire_fails) {
            last_ = kErrDriveBusy;
            return false;
        }
        return true;
    }
    // Release and eject always succeed and leave a log entry, so tests can check the order of
    // calls.
    bool ReleaseExclusiveAccess() override {
        layer_.log.push_back("release");
        return true;
    }
    bool EjectMedia() override {
        layer_.log.push_back("eject");
        return true;
    }
    HResult GetLastResult() const override { return last_; }
    // FakeFormatData reaches the recorder's chosen drive through this.
    FakeDrive* Drive() const { return drive_; }

  private:
    FakeDiscLayer& layer_;
    std::string id_;
    FakeDrive* drive_ = nullptr;
    HResult last_ = kOk;
};

class FakeFormatData : public IDiscFormatData {
  public:
    explicit FakeFormatData(FakeDiscLayer& layer) : layer_(layer) {}
    // A drive is found only for a FakeRecorder that initialized successfully. Any other recorder,
    // or null, fails as unsupported. The client name is not checked.
    bool Initialize(IDiscRecorder* recorder, const std::string& client) override {
        auto* fake = dynamic_cast<FakeRecorder*>(recorder);
        drive_ = fake ? fake->Drive() : nullptr;
        if (!drive_ || drive_->format_init_fails) {
            last_ = kErrNotSupported;
            error_ = "Recorder not supported";
            return false;
        }
        return true;
    }
    // This getter and the ones below need a successful Initialize.
    int GetSupportedMediaTypeCount() const override {
        return static_cast<int>(drive_->media_types.size());
    }
    int GetSupportedMediaType(int i) const override { return drive_->media_types.at(i); }
    int GetCurrentPhysicalMediaType() override { return drive_->current_media; }
    bool GetImageStartBlock(std::uint32_t* block) override {
        if (drive_->start_block_fails) {
            last_ = kErrNoNextAddress;
            error_ = "no next address";
            return false;
        }
        *block = drive_->start_block;
        return true;
    }
    // Keeps only the latest setting, and stores it on the layer, not the drive.
    void SetCloseMedia(bool close) override { layer_.close_media_seen = close; }
    // Returns true whenever it runs, and the outcome is left in GetLastResult. A sink that returns
    // false stops further reading, and the result becomes kErrCancelled.
    bool Burn(ImageStream* stream, const ProgressSink& sink) override {
        // With no stream or sink, nothing is logged and the earlier image and result stay as they
        // were.
        if (!stream || !sink) return false;
        layer_.log.push_back("burn");
        layer_.actions_sent.clear();
        layer_.image.clear();
        auto send = [&](int action, const BurnProgressRecord& r) {
            layer_.actions_sent.push_back(action);
            return sink(action, r);
        };
        // The && stops early, so if the sink refuses validation the initializing action is never
        // sent.
        bool go = send(kActionValidatingMedia, {}) && send(kActionInitializingHardware, {});
        if (go && drive_->before_write) drive_->before_write();
        // Counts whole 2048-byte sectors: a Size() of 6144 gives 3.
        const std::int32_t sectors = static_cast<std::int32_t>(stream->Size() / 2048);
        unsigned char block[2048];
        std::int32_t done = 0;
        while (go) {
            const int n = stream->ReadBlock(block);
            if (n <= 0) break;
            layer_.image.append(reinterpret_cast<char*>(block), static_cast<size_t>(n));
            ++done;
            // Progress goes out only for the first block and for the block numbered sectors. With
            // sectors = 3 the sink sees last_written_lba 1 and then 3. With sectors = 1 a single
            // record covers both.
            if (done == 1 || done == sectors) {
                BurnProgressRecord r;
                r.sector_count = sectors;
                r.last_written_lba = done;
                go = send(kActionWritingData, r);
            }
        }
        // The file is written even after a cancel and holds whatever had been read by then.
        if (!layer_.image_file.empty())
            std::ofstream(layer_.image_file, std::ios::binary) << layer_.image;
        last_ = go ? drive_->write_result : kErrCancelled;
        // The sink's answers to finalization and completion are ignored.
        if (go && last_ >= 0) {
            send(kActionFinalization, {});
            send(kActionCompleted, {});
        }
        // Only a negative result sets the error text, and an earlier text otherwise stays.
        if (last_ < 0) error_ = "IDiscFormat2Data->Write Failed! Error:" + HexCode(last_);
        return true;
    }
    HResult GetLastResult() const override { return last_; }
    const std::string& GetErrorText() const override { return error_; }

  private:
    FakeDiscLayer& layer_;
    FakeDrive* drive_ = nullptr;
    HResult last_ = kOk;
    std::string error_;
};

// Each call makes a new object tied to this layer, and the caller owns it.
inline std::unique_ptr<IDiscMaster> FakeDiscLayer::NewMaster() {
    return std::make_unique<FakeMaster>(*this);
}
inline std::unique_ptr<IDiscRecorder> FakeDiscLayer::NewRecorder() {
    return std::make_unique<FakeRecorder>(*this);
}
inline std::unique_ptr<IDiscFormatData> FakeDiscLayer::NewFormatData() {
    return std::make_unique<FakeFormatData>(*this);
}

}  // namespace vz::testing
