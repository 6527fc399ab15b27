/*
 * Runs one burn from start to end. Run checks the request, opens and locks the recorder, and has
 * CreateImageStream master the items into an image stream. It then hands that stream to the writer
 * with a progress callback and releases the drive. Every ending goes through Finish, which reaches
 * the reporter only on its first call, so CreateImageStream reports its own failure or cancel and
 * Run just returns. Run fills drive_files_ before CreateImageStream hands it to the builder, and
 * problems the stream collected during the write turn an apparent success into a failure.
 */
#include "burner/burn_job.h"

#include <sys/stat.h>

#include <cstring>
#include <utility>

namespace vz {

namespace {
// "Failed IFsiDirectoryItem->AddFile(name)!" and the like.
std::string WithName(const char* before, const std::string& name, const char* after) {
    return before + name + after;
}
}  // namespace

BurnJob::BurnJob(BurnRequest request, IDiscLayer& layer, BurnReporter& reporter)
    : request_(std::move(request)), layer_(layer), reporter_(reporter) {}

void BurnJob::Finish(HResult code, const std::string& text) {
    // Keeps the once-per-burn rule: any later call, such as one after a cancel was already
    // reported, is dropped.
    if (finished_) return;
    finished_ = true;
    reporter_.Finished(code, text);
}

void BurnJob::Run() {
    // These refusals end before any device is opened, so nothing needs releasing.
    if (!request_.device_selected) return Finish(kOk, "Error: No Device Selected");
    if (!request_.recorder_id) return Finish(kOk, "Error: No Data for selected device");
    if (Cancelled()) return Finish(kOk, "User Canceled!");

    reporter_.Status("Initializing Disc Recorder...");
    const std::string& id = *request_.recorder_id;
    std::unique_ptr<IDiscRecorder> recorder = layer_.NewRecorder();
    if (!recorder->Initialize(id))
        return Finish(recorder->GetLastResult(), "Failed to initialize recorder - Unique ID:" + id);

    // From here on every exit must call ReleaseExclusiveAccess, which is why the image-failure
    // branch below releases before it returns.
    if (!recorder->AcquireExclusiveAccess(true, kClientName)) {
        const std::string owner = recorder->GetExclusiveAccessOwner();
        return Finish(recorder->GetLastResult(), "Failed: " + owner + " is exclusive owner");
    }

    // A source that is the drive's own file would be overwritten while it is read.
    for (int i = 0; i < recorder->GetVolumePathCount(); ++i) {
        // Zero-initialised, and only regular files are recorded: a (device, inode) pair identifies
        // the same file under any path that leads to it.
        struct stat st {};
        if (::stat(recorder->GetVolumePath(i).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            drive_files_.emplace_back(st.st_dev, st.st_ino);
    }

    std::unique_ptr<IDiscFormatData> writer = layer_.NewFormatData();
    std::vector<std::string> problems;
    if (writer->Initialize(recorder.get(), kClientName)) {
        const int media_type = writer->GetCurrentPhysicalMediaType();
        // On appendable media the new session must be built for the address it will start at.
        std::uint32_t start_block = 0;
        // Without a start block nothing is burned, and Run falls through to report the writer's
        // last result and text.
        if (writer->GetImageStartBlock(&start_block)) {
            std::unique_ptr<ImageStream> stream;
            if (!CreateImageStream(media_type, start_block, &stream)) {
                recorder->ReleaseExclusiveAccess();
                return;  // reported already
            }
            writer->SetCloseMedia(request_.close_media);
            // The reporter's answer is returned to the writer, so a false from Progress is how a
            // cancel reaches the write.
            writer->Burn(stream.get(), [this](int action, const BurnProgressRecord& record) {
                return reporter_.Progress(action, record);
            });
            // Problems are taken while the stream still exists, and the stream is destroyed before
            // the drive's exclusive access is given up.
            problems = stream->TakeProblems();
            stream.reset();
        }
        if (request_.eject_when_finished) recorder->EjectMedia();
    }
    recorder->ReleaseExclusiveAccess();

    // A write that went through with a file missing or zero-filled is no success.
    if (writer->GetLastResult() >= 0 && !problems.empty()) {
        return Finish(kErrSourceDamaged, "Burn failed: " + problems.front() +
                                             ". The disc does not hold this file intact.");
    }
    Finish(writer->GetLastResult(), writer->GetErrorText());
}

bool BurnJob::CreateImageStream(int media_type, std::uint32_t start_block,
                                std::unique_ptr<ImageStream>* out) {
    (void)media_type;  // one image layout serves every medium
    DiscImageBuilder builder;
    int r = builder.Create(request_.volume_label);
    if (r < 0) {
        Finish(r, "Failed to create IFileSystemImage Interface");
        return false;
    }
    reporter_.Status("Creating File System...");
    // Must precede every AddFile and AddTree, since the builder checks each source against this
    // list as it is added.
    builder.RefuseFiles(drive_files_);

    const size_t count = request_.items.size();
    for (size_t i = 0; i < count; ++i) {
        CBaseObject* item = request_.items[i].get();
        if (!item) continue;
        const std::string name = item->GetDisplayName();
        reporter_.Status(WithName("Adding \"", name, "\" to file system..."));
        if (auto* file = dynamic_cast<CFileObject*>(item)) {
            std::string reason;
            std::shared_ptr<FileStream> stream = file->GetStream(&reason);
            if (!stream) {
                Finish(kErrSourceDamaged,
                       "Cannot read \"" + file->GetPath().string() + "\": " + reason);
                return false;
            }
            r = builder.AddFile(name, file->GetPath().string(), std::move(stream));
            // A refused source is reported with its own text even when r also carries a failure
            // code, so this check comes before the one on r.
            if (!builder.SourceIsDriveText().empty()) {
                Finish(kErrSourceIsDrive, builder.SourceIsDriveText());
                return false;
            }
            if (r < 0) {
                Finish(r, WithName("Failed IFsiDirectoryItem->AddFile(", name, ")!"));
                return false;
            }
        } else if (dynamic_cast<CDirObject*>(item)) {
            bool stopped = false;
            r = builder.AddTree(
                item->GetPath().string(), [this] { return Cancelled(); }, &stopped);
            if (!builder.SourceIsDriveText().empty()) {
                Finish(kErrSourceIsDrive, builder.SourceIsDriveText());
                return false;
            }
            if (stopped) {
                Finish(kOk, "User Canceled!");
                return false;
            }
            if (r < 0) {
                const std::string& unreadable = builder.UnreadableFileText();
                Finish(r, unreadable.empty()
                              ? WithName("Failed IFsiDirectoryItem->AddTree(", name, ")!")
                              : unreadable);
                return false;
            }
        }
        // Cancel is also polled between items, which covers a list made only of single files.
        if (Cancelled()) {
            Finish(kOk, "User Canceled!");
            return false;
        }
    }

    r = builder.CreateResult(start_block, out);
    // Entries that libisofs left out of its trees fail the burn even when r is non-negative, and
    // kErrFail is reported in that case.
    if (!builder.LeftOutText().empty()) {
        Finish(r < 0 ? r : kErrFail,
               "Burn failed: " + builder.LeftOutText() + ". The disc was not written.");
        return false;
    }
    // A non-negative r without a stream still counts as a failure.
    if (r < 0 || !*out) {
        Finish(r < 0 ? r : kErrFail, "Failed IFileSystemImage->CreateResultImage!");
        return false;
    }
    return true;
}

}  // namespace vz
