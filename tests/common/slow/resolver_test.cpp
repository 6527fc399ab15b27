// The page-address resolver run for real (yt-dlp) against a small HTTP server on 127.0.0.1.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "common/media_tools.h"

namespace vz {
namespace {

// Answers every request on its own thread: "/page.html" with a page holding a video element,
// "/clip.mp4" with a few bytes typed video/mp4, anything else with 404.
class LoopbackServer {
  public:
    LoopbackServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(fd_, 16);
        socklen_t len = sizeof addr;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

  private:
    void Serve() {
        while (!stop_) {
            const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string request;
            char buf[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            const bool head = request.rfind("HEAD ", 0) == 0;
            std::string status = "404 Not Found", type = "text/plain", body = "missing";
            if (request.find(" /page.html ") != std::string::npos) {
                status = "200 OK";
                type = "text/html";
                body =
                    "<html><head><title>Clip page</title></head><body>"
                    "<video src=\"clip.mp4\"></video></body></html>";
            } else if (request.find(" /clip.mp4 ") != std::string::npos) {
                status = "200 OK";
                type = "video/mp4";
                body = std::string(4096, '\0');
            }
            std::string reply = "HTTP/1.1 " + status + "\r\nContent-Type: " + type +
                                "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n";
            if (!head) reply += body;
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(Resolver, RealToolOnLoopbackPages) {
    if (MediaAddressTool() != "yt-dlp" && MediaAddressTool() != "youtube-dl") GTEST_SKIP();
    // Requests must reach the loopback server directly, never a proxy.
    for (const char* name :
         {"http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"})
        ::unsetenv(name);
    LoopbackServer server;

    // A page with a video element: the answer is the media address, after a warning line.
    std::string out = RunMediaTool(MediaAddressCommand("", server.Url("/page.html")));
    EXPECT_EQ(ParseMediaAddress(out), server.Url("/clip.mp4")) << out;
    EXPECT_FALSE(HasResolverError(out)) << out;

    // A quality list the page cannot meet: "ERROR:", and no address.
    out = RunMediaTool(MediaAddressCommand("34/82/35/22/37", server.Url("/clip.mp4")));
    EXPECT_TRUE(HasResolverError(out)) << out;
    EXPECT_EQ(ParseMediaAddress(out), "") << out;

    // A page that is not there.
    out = RunMediaTool(MediaAddressCommand("", server.Url("/missing.html")));
    EXPECT_TRUE(HasResolverError(out)) << out;
    EXPECT_EQ(ParseMediaAddress(out), "") << out;
}

}  // namespace
}  // namespace vz
