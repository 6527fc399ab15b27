#include "acquisition/download_service.h"

#include "acquisition/download_naming.h"
#include "acquisition/download_rules.h"
#include "acquisition/video_queue.h"
#include "common/texts/ui_texts.h"
#include "net/http_limits.h"

namespace vz {

DownloadService::DownloadService(DownloadContext ctx) : ctx_(std::move(ctx)) {
    ctx_.stopping = &stopping_;
}

DownloadService::~DownloadService() { Stop(); }

void DownloadService::Start() {
    if (poller_.joinable() || stopping_) return;
    poller_ = std::thread([this] { GetEachURLThread(); });
}

void DownloadService::Stop() {
    {
        std::lock_guard lock(wake_mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (poller_.joinable()) poller_.join();
    std::list<Worker> workers;
    {
        std::lock_guard lock(workers_mutex_);
        workers.swap(workers_);
    }
    for (Worker& w : workers) {
        if (w.thread.joinable()) w.thread.join();
    }
}

void DownloadService::GetEachURLThread() {
    while (true) {
        {
            std::unique_lock lock(wake_mutex_);
            if (wake_.wait_for(lock, ctx_.tuning.poll_period, [&] { return stopping_.load(); }))
                return;
        }
        PollQueue();
    }
}

void DownloadService::PollQueue() {
    for (std::size_t i = 0; i < ctx_.queue->Count() && !ctx_.Stopping(); ++i) {
        bool is_new = false;
        ctx_.queue->Update(i, [&](VideoFile& r) { is_new = r.Status == kStatusNew; });
        if (is_new) ProcessRecord(i);
    }
}

void DownloadService::ProcessRecord(std::size_t index) {
    std::optional<VideoFile> record = ctx_.queue->At(index);
    if (!record || record->Status != kStatusNew) return;

    HttpRequest probe;
    probe.url = record->URL;
    probe.agent = std::string(kProgramAgent);
    probe.cookie = record->Cookie;
    probe.version = HttpVersion::k1_0;
    probe.timeouts = ctx_.tuning.probe_timeouts;
    probe.headers = {{"Range", std::string(kProbeRangeHeader)},
                     {"User-Agent", record->UserAgent},
                     {"Referer", record->Referer},
                     {"Accept", record->Accept},
                     {"Accept-Language", record->AcceptLanguage},
                     {"Accept-Encoding", record->AcceptEncoding},
                     {"Connection", record->Connection}};
    probe.cancel = &stopping_;
    probe.on_head = [](const HttpResponseHead&) { return false; };  // the head is all it needs
    HttpResult reply = PerformHttp(probe);

    ProbeDecision decision;
    if (reply.has_head) {
        decision =
            DecideProbe({reply.head.status, reply.head.content_length, reply.head.content_range},
                        record->Extension, ctx_.settings().accelerator);
    }
    if (decision.copyright_balloon) ctx_.events->ShowTrayBalloon(Texts().m_strCopyrightNotice);

    std::optional<VideoFile> accepted;
    ctx_.queue->WithLock([&](std::vector<VideoFile>& records) {
        if (index >= records.size()) return;
        VideoFile& r = records[index];
        if (r.Status != kStatusNew) return;  // cancelled meanwhile
        if (decision.accept && !IsDuplicateLength(decision.total, records)) {
            r.TotalBytes = decision.total;
            accepted = r;
        }
        r.Status = std::string(kStatusOld);
    });
    if (!accepted || ctx_.Stopping()) return;

    ctx_.events->SetCaption(Texts().m_strDetectedMediaFile);
    ctx_.events->FlashWindow();
    ctx_.events->AddQueueRow(accepted->ID, accepted->URL);
    StartParts(index, *accepted, decision.four_parts);
    Launch(
        [this, index, named = *accepted] {
            NameDownload(ctx_, index, named);
            FetchDownloadFavIcon(ctx_, index);
        },
        std::nullopt);
}

void DownloadService::StartParts(std::size_t index, const VideoFile& accepted, bool four_parts) {
    auto job = std::make_shared<DownloadJob>();
    job->index = index;
    job->copy = accepted;
    using PartThread = int (*)(const DownloadContext&, std::shared_ptr<DownloadJob>);
    if (!four_parts) {
        Launch([this, job] { DownloadPartThread0(ctx_, job); }, index);
        return;
    }
    const PartThread parts[] = {DownloadPartThread1, DownloadPartThread2, DownloadPartThread3,
                                DownloadPartThread4};
    for (PartThread part : parts) Launch([this, job, part] { part(ctx_, job); }, index);
}

BuildOutcome DownloadService::BuildStopped(std::size_t index) {
    {
        std::unique_lock lock(workers_mutex_);
        workers_changed_.wait_for(lock, ctx_.tuning.stopped_build_wait, [&] {
            auto it = running_parts_.find(index);
            return it == running_parts_.end() || it->second == 0;
        });
    }
    return BuildVideo(ctx_, index, true);
}

void DownloadService::StartStoppedBuild(std::size_t index) {
    Launch([this, index] { BuildStopped(index); }, std::nullopt);
}

std::optional<std::size_t> DownloadService::CancelDownload(std::string_view id) {
    return ctx_.queue->Cancel(id);
}

void DownloadService::StartCanceledBuilds() {
    for (std::size_t index : ctx_.queue->TakeCanceled()) StartStoppedBuild(index);
}

bool DownloadService::WaitIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(workers_mutex_);
    return workers_changed_.wait_for(lock, limit, [&] { return running_ == 0; });
}

void DownloadService::Launch(std::function<void()> body, std::optional<std::size_t> part_of) {
    std::lock_guard lock(workers_mutex_);
    ReapFinished();
    if (stopping_) return;
    auto done = std::make_shared<std::atomic<bool>>(false);
    ++running_;
    if (part_of) ++running_parts_[*part_of];
    Worker w;
    w.done = done;
    w.thread = std::thread([this, body = std::move(body), done, part_of] {
        body();
        {
            std::lock_guard lock(workers_mutex_);
            --running_;
            if (part_of && --running_parts_[*part_of] == 0) running_parts_.erase(*part_of);
            done->store(true);
        }
        workers_changed_.notify_all();
    });
    workers_.push_back(std::move(w));
}

void DownloadService::ReapFinished() {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vz
