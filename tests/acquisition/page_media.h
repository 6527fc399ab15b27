// Pages and media for the download-by-address tests, served by a HttpTestServer: a small WebM
// made by ffmpeg (direct and behind a page with <video src>), a page without media, and HLS and
// DASH streams that ffmpeg cuts into files. Proxy variables are unset, so the page-address tool
// talks to 127.0.0.1 directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/process.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace vz::testing {

inline void UnsetProxyVariables() {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "ftp_proxy", "FTP_PROXY"})
        ::unsetenv(name);
}

inline std::string ReadFileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string MediaPage(const std::string& title, const std::string& body) {
    return "<html><head><title>" + title + "</title></head><body>" + body + "</body></html>";
}

// ffmpeg with lavfi test sources; the arguments after the input. True on success.
inline bool MakeWithFfmpeg(const std::filesystem::path& folder,
                           const std::vector<std::string>& output_args,
                           const std::string& source = "testsrc2=duration=2:size=160x120:rate=10") {
    ProcessSpec spec;
    spec.argv = {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", source};
    spec.argv.insert(spec.argv.end(), output_args.begin(), output_args.end());
    spec.working_dir = folder;
    ProcessResult r = RunProcess(spec);
    EXPECT_EQ(r.exit_status, 0) << r.output;
    return r.exit_status == 0;
}

// Every file of a folder, served under prefix + its name.
inline void ServeFolder(test::HttpTestServer& server, const std::filesystem::path& folder,
                        const std::string& prefix, const std::string& content_type) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        test::Reply reply;
        reply.body = ReadFileBytes(entry.path());
        reply.content_type = content_type;
        reply.accept_ranges = true;
        server.Serve(prefix + entry.path().filename().string(), reply);
    }
}

// The served set. Paths: /clip.webm, /page.html (its video), /empty.html (no media),
// /hls/s.m3u8, /dash/d.mpd; anything else is 404.
class PageMedia {
  public:
    static constexpr const char* kPageTitle = "Page with a WebM";

    // webm_bytes: at least this many bytes of WebM (noise keeps VP8 from compressing it).
    explicit PageMedia(std::size_t webm_bytes = 0) {
        UnsetProxyVariables();
        const auto& d = dir_.path();
        std::filesystem::create_directories(d / "hls");
        std::filesystem::create_directories(d / "dash");
        const std::string seconds = webm_bytes > 200000 ? "4" : "1";
        MakeWithFfmpeg(
            d, {"-vf", "noise=alls=60:allf=t+u", "-c:v", "libvpx", "-b:v", "3M", "-y", "clip.webm"},
            "testsrc2=duration=" + seconds + ":size=320x240:rate=25");
        MakeWithFfmpeg(d / "hls", {"-c:v", "mpeg4", "-f", "hls", "-hls_time", "1", "-y", "s.m3u8"});
        MakeWithFfmpeg(d / "dash", {"-c:v", "libvpx", "-f", "dash", "-y", "d.mpd"});
        test::Reply clip;
        clip.body = ReadFileBytes(d / "clip.webm");
        clip.content_type = "video/webm";
        clip.accept_ranges = true;
        webm_size_ = clip.body.size();
        server_.Serve("/clip.webm", clip);
        server_.Serve("/page.html", test::Reply::Text(MediaPage(
                                        kPageTitle, "<video src=\"clip.webm\"></video>")));
        server_.Serve("/empty.html", test::Reply::Text(MediaPage("Nothing here", "<p>text</p>")));
        ServeFolder(server_, d / "hls", "/hls/", "application/vnd.apple.mpegurl");
        ServeFolder(server_, d / "dash", "/dash/", "application/dash+xml");
    }

    test::HttpTestServer& Server() { return server_; }
    std::string Url(const std::string& path) const { return server_.Url(path); }
    std::size_t WebmSize() const { return webm_size_; }

  private:
    TempDir dir_;
    test::HttpTestServer server_;
    std::size_t webm_size_ = 0;
};

}  // namespace vz::testing
