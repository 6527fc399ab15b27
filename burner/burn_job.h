// One burn, as the burn thread runs it: open the chosen drive, take exclusive access, master the
// list's items into an ISO 9660 + Joliet image, write it with progress, optionally eject, give up
// exclusive access and report the outcome exactly once.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "burner/burn_items.h"
#include "burner/disc_image.h"
#include "burner/disc_layer.h"

namespace vz {

// What the dialog hands the burn: its inputs as they were when Burn was pressed.
struct BurnRequest {
    bool device_selected = false;
    std::optional<std::string> recorder_id;  // the selected entry's recorder, when it has one
    std::string volume_label;
    bool close_media = false;
    bool eject_when_finished = false;
    std::vector<std::shared_ptr<CBaseObject>> items;  // in the list's order
};

// How the burn reaches the dialog. Called on the burn thread; implementations post to the main
// thread and must not block on it.
class BurnReporter {
  public:
    virtual ~BurnReporter() = default;
    virtual void Status(const std::string& text) = 0;
    // Returns false when the write shall be cancelled.
    virtual bool Progress(int action, const BurnProgressRecord& record) = 0;
    // Sent exactly once per burn.
    virtual void Finished(HResult code, const std::string& text) = 0;
    virtual bool IsCancelRequested() = 0;
};

class BurnJob {
  public:
    BurnJob(BurnRequest request, IDiscLayer& layer, BurnReporter& reporter);

    // The burn thread's body.
    void Run();
    // Builds the image for the media type, beginning at start_block. False after it has
    // reported the failure (or the cancel) itself.
    bool CreateImageStream(int media_type, std::uint32_t start_block,
                           std::unique_ptr<ImageStream>* out);

  private:
    void Finish(HResult code, const std::string& text);
    bool Cancelled() { return reporter_.IsCancelRequested(); }

    BurnRequest request_;
    // The files the drive writes to (device, inode), which the image must not take.
    std::vector<std::pair<dev_t, ino_t>> drive_files_;
    IDiscLayer& layer_;
    BurnReporter& reporter_;
    bool finished_ = false;
};

}  // namespace vz
