// Small fetches that name a download after its web page and show its site's icon: a page's
// text, an address's content type, a site's favicon file, and the title found in a page; plus
// the one-time connectivity probe of the first run.
//
// All calls block the calling worker thread (the queue poller, or the probe's own thread) and
// never throw: a failed fetch gives "", "UnKnown" or no file. Each fetch is one HTTP/1.0 GET
// whose time-out bounds connecting, each wait for data and the fetch as a whole.
// Settings and folders come in as arguments; nothing here reads a settings global.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vz {

// At most this many body bytes of a page are read.
inline constexpr std::size_t kPageTextLimit = 65536;
// At most this many bytes of a favicon are stored.
inline constexpr std::size_t kFavIconLimit = 65536;
inline constexpr std::string_view kUnknownContentType = "UnKnown";

// The body of a 200 reply (at most kPageTextLimit bytes, whatever arrived before a failure),
// decoded to UTF-8 by DecodePageText; "" for any other status or a failed request.
// Agent "XXX".
std::string FetchUrlText(const std::string& url, std::chrono::milliseconds timeout);
// The same with the program's title as agent.
std::string GetTextContent(const std::string& url, std::chrono::milliseconds timeout);

// The reply's Content-Type value (any status), or "UnKnown" when there is none or the request
// failed. The body is not read.
std::string GetContentType(const std::string& url,
                           std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

// The readable title of a page's text (UTF-8, as GetTextContent returns it):
// "Unnamed media file" when naming is off or the page has no <title>...</title>; otherwise
// the element's text with line breaks and tabs as spaces, blanks trimmed and runs of spaces
// made one, the common entities replaced, and cut to 70 characters plus "..." when longer.
// An empty title element gives "".
std::string GetPageTitle(std::string_view text, bool naming_videos);

// Page bytes to UTF-8. The charset is, in this order: a UTF-8 byte order mark; the
// Content-Type's charset; a <meta> charset in the page; else UTF-8 when the bytes are valid
// UTF-8, windows-1252 when not. Bytes that do not decode become U+FFFD; a character cut off at
// the end is dropped.
std::string DecodePageText(std::string_view bytes, std::string_view content_type);

// Favicons: one file per site host in the FavIcons folder, named by the host.

// True for a host that may name a file: letters, digits, hyphens and dots (no empty label),
// optionally ":" and a port number.
bool IsValidFavIconHost(std::string_view host);

// Where a page's favicon comes from and the file it is kept in.
struct FavIconSource {
    std::string host;  // the file name in FavIcons
    std::string url;   // scheme of the page + "://" + host + "/favicon.ico"
};
// For "http://" or "https://" pages (or an address without a scheme, taken as http): the host
// before the first "/" after the scheme. nullopt when there is no "/" after the host or the
// host is not valid.
std::optional<FavIconSource> FavIconSourceOfPage(std::string_view page_url);

// True when favicons_folder holds an entry named exactly host (case-sensitive) that is not a
// folder. False for an invalid host.
bool FavIconExists(const std::string& host, const std::filesystem::path& favicons_folder);

// Fetches url and, for a 200 reply that arrives whole (or reaches kFavIconLimit), stores its
// bytes as favicons_folder/name: written under a temporary name, then renamed over any older
// file. Nothing is written for another status, a failed transfer or an invalid name.
// Returns true when the file was stored.
bool GetFavIcon(std::chrono::milliseconds timeout, const std::string& url, const std::string& name,
                const std::filesystem::path& favicons_folder);

// The poller's favicon step for a page: unless the page's favicon file already exists, fetch
// it. Returns true when a file was stored.
bool FetchFavIconOfPage(std::string_view page_url, const std::filesystem::path& favicons_folder,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

// The first-run connectivity probe.

// The settings value that may hold the probe's address; when empty, kDefaultPingAddress.
inline constexpr std::string_view kPingAddressSetting = "pingurl";
inline constexpr std::string_view kDefaultPingAddress = "http://www.google.com/";
std::string PingAddress(std::string_view setting_value);

struct FirstRunPingOptions {
    std::string address;  // PingAddress(ReadSetting(kPingAddressSetting))
    std::chrono::milliseconds delay{20000};
    std::chrono::milliseconds timeout{5000};
};
// The options with the address read from the settings store (the value is only read).
FirstRunPingOptions FirstRunPingOptionsFromSettings();
// Thread body: waits `delay`, fetches the address with FetchUrlText, drops the text; returns 0.
int FirstRunPingThread(const FirstRunPingOptions& options);

}  // namespace vz
