// Shared by the downloader tests: a window stand-in that records what it is told, and a fixture
// with a queue, folders, a test server on 127.0.0.1 and a context with short time limits.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/download_context.h"
#include "acquisition/video_queue.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace vz::test {

// Records every event; rows are kept like the queue list (newest on top).
class FakeEvents : public DownloadEvents {
  public:
    struct Row {
        std::string id, column0, column1;
    };

    void SetCaption(const std::string& text) override { Log("caption", text, &captions_, text); }
    void FlashWindow() override { Log("flash", ""); }
    void ShowTrayBalloon(const std::string& text) override {
        Log("balloon", text, &balloons_, text);
    }
    void AddQueueRow(const std::string& id, const std::string& url) override {
        std::lock_guard lock(mutex_);
        rows_.insert(rows_.begin(), Row{id, url, "0%"});
        log_.push_back("row+ " + id);
        changed_.notify_all();
    }
    void SetQueueRowTitle(const std::string& id, const std::string& title) override {
        std::lock_guard lock(mutex_);
        for (Row& r : rows_) {
            if (r.id == id) r.column0 = title;
        }
        log_.push_back("title " + id + " " + title);
        changed_.notify_all();
    }
    void SetQueueRowState(const std::string& id, const std::string& text) override {
        std::lock_guard lock(mutex_);
        for (Row& r : rows_) {
            if (r.id == id) r.column1 = text;
        }
        log_.push_back("state " + id + " " + text);
        changed_.notify_all();
    }
    void RemoveQueueRow(const std::string& id) override {
        std::lock_guard lock(mutex_);
        std::erase_if(rows_, [&](const Row& r) { return r.id == id; });
        log_.push_back("row- " + id);
        changed_.notify_all();
    }
    void InsertVideoToTable(const std::filesystem::path& file, const std::string& icon) override {
        std::lock_guard lock(mutex_);
        inserted_.emplace_back(file, icon);
        log_.push_back("insert " + file.filename().string() + " " + icon);
        changed_.notify_all();
    }

    std::vector<std::string> Log() const {
        std::lock_guard lock(mutex_);
        return log_;
    }
    bool Logged(const std::string& line) const {
        auto log = Log();
        return std::find(log.begin(), log.end(), line) != log.end();
    }
    std::vector<Row> Rows() const {
        std::lock_guard lock(mutex_);
        return rows_;
    }
    std::vector<std::string> Captions() const {
        std::lock_guard lock(mutex_);
        return captions_;
    }
    std::vector<std::string> Balloons() const {
        std::lock_guard lock(mutex_);
        return balloons_;
    }
    std::vector<std::pair<std::filesystem::path, std::string>> Inserted() const {
        std::lock_guard lock(mutex_);
        return inserted_;
    }
    // Waits until the log holds `line`.
    bool WaitFor(const std::string& line,
                 std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(
            lock, limit, [&] { return std::find(log_.begin(), log_.end(), line) != log_.end(); });
    }

  private:
    void Log(const std::string& kind, const std::string& text,
             std::vector<std::string>* list = nullptr, const std::string& item = {}) {
        std::lock_guard lock(mutex_);
        log_.push_back(kind + (text.empty() ? "" : " " + text));
        if (list) list->push_back(item);
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> log_;
    std::vector<Row> rows_;
    std::vector<std::string> captions_, balloons_;
    std::vector<std::pair<std::filesystem::path, std::string>> inserted_;
};

inline std::string ReadFileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::filesystem::path& p, std::string_view bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A port on 127.0.0.1 where nothing listens (connections are refused): bound, then closed.
inline std::uint16_t ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

class DownloadTest : public ::testing::Test {
  protected:
    DownloadTest() {
        temp_ = dir_.path() / "Temp";
        videos_ = dir_.path() / "Videos";
        favicons_ = dir_.path() / "FavIcons";
        std::filesystem::create_directories(temp_);
        std::filesystem::create_directories(videos_);
        std::filesystem::create_directories(favicons_);
        ctx_.queue = &queue_;
        ctx_.events = &events_;
        ctx_.temp_folder = temp_;
        ctx_.videos_folder = videos_;
        ctx_.favicons_folder = favicons_;
        ctx_.settings = [this] { return settings_; };
        settings_.repair_videos = false;
        auto& t = ctx_.tuning;
        t.poll_period = std::chrono::milliseconds(20);
        t.probe_timeouts = {std::chrono::milliseconds(2000), std::chrono::milliseconds(2000), {}};
        t.part_timeouts = {std::chrono::milliseconds(2000), std::chrono::milliseconds(400), {}};
        t.page_timeout = t.history_plain_timeout = std::chrono::milliseconds(2000);
        t.history_other_timeout = std::chrono::milliseconds(500);
        t.naming_deadline = std::chrono::milliseconds(5000);
        t.favicon_timeout = std::chrono::milliseconds(1000);
        t.stopped_build_wait = std::chrono::milliseconds(3000);
    }

    // A record as the parser would queue it for the given path on the test server.
    VideoFile Record(const std::string& path, const std::string& id = "1700000000") {
        VideoFile r;
        r.Status = "New";
        r.ID = id;
        r.URL = server_.Url(path);
        r.Title = "Unnamed media file";
        r.Extension = ".mp4";
        return r;
    }

    // Appends a record already accepted with this length (as the poller leaves it).
    std::size_t Accepted(const std::string& path, std::int64_t total,
                         const std::string& id = "1700000000") {
        VideoFile r = Record(path, id);
        r.Status = "Old";
        r.TotalBytes = total;
        return queue_.Append(r);
    }

    VideoFile At(std::size_t index) { return *queue_.At(index); }

    testing::TempDir dir_;
    std::filesystem::path temp_, videos_, favicons_;
    HttpTestServer server_;
    VideoQueue queue_{[] { return std::int64_t(1700000000); }};
    FakeEvents events_;
    DownloadSettings settings_;
    DownloadContext ctx_;
};

}  // namespace vz::test
