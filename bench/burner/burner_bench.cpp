// Burns every entry of a folder (files as file items, folders as folder items, as a user would
// add them) to a file-backed drive with the Burner's burn job, and reports the outcome.
// Usage: burner_bench <image file> <folder> [volume label]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "burner/burn_job.h"
#include "burner/disc_layer_libburn.h"

namespace {

class PrintingReporter : public vz::BurnReporter {
  public:
    void Status(const std::string&) override {}
    bool Progress(int, const vz::BurnProgressRecord&) override { return true; }
    void Finished(vz::HResult code, const std::string& text) override {
        code_ = code;
        text_ = text;
    }
    bool IsCancelRequested() override { return false; }
    vz::HResult code_ = vz::kErrFail;
    std::string text_ = "no report";
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <image file> <folder> [volume label]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path image = std::filesystem::absolute(argv[1]);
    vz::BurnRequest request;
    request.device_selected = true;
    request.recorder_id = "stdio:" + image.string();
    request.volume_label = argc > 3 ? argv[3] : "BENCH";
    request.close_media = true;
    for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
        if (entry.is_directory()) {
            // The burn reads each folder tree itself; the scan the dialog makes when a folder is
            // added (for the capacity meter) happens before a burn, so it is left out here.
            request.items.push_back(
                std::make_shared<vz::CDirObject>(entry.path(), [] { return true; }));
        } else if (entry.is_regular_file()) {
            request.items.push_back(std::make_shared<vz::CFileObject>(entry.path()));
        }
    }
    PrintingReporter reporter;
    vz::BurnJob(std::move(request), vz::LibburnDiscLayer(), reporter).Run();
    if (reporter.code_ < 0 || !reporter.text_.empty()) {
        std::fprintf(stderr, "burn failed: %s (0x%08x)\n", reporter.text_.c_str(),
                     static_cast<unsigned>(reporter.code_));
        return 1;
    }
    return 0;
}
