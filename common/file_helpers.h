// Small shared string and path helpers, and the caption text of a file copy in progress.
// All are free functions without state of their own except the caption sink, which the
// application sets once at start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vz {

// The extension of the file named after the last '/', upper case (ASCII letters), without the
// dot: "/v/clip.final.mp4" gives "MP4". A path without '/' and a name without '.' or ending in
// '.' give "".
std::string GetExtensionUpper(std::string_view path);

// Text taken up to its first NUL, returned when it is well-formed UTF-8 (no overlong forms,
// surrogates or code points above U+10FFFF); anything else, and an empty text, give "".
std::string Utf8ToString(std::string_view text);

// Longest file name, in bytes, that Linux file systems take.
inline constexpr std::size_t kMaxFileNameBytes = 255;
// Room MakeSafeFileName leaves by default for what callers add around the name: a prefix such
// as "Fragment of " (12 bytes) and "." plus an extension of up to 19 bytes.
inline constexpr std::size_t kSafeFileNameReserve = 32;

// A title made into a file name without folder or extension. An empty title gives
// Texts().m_strUnnamedMedia. Otherwise removes '\\', '/', '|', ':', '*', '?', '>', '<', '"' and
// every control character (tab included), trims white space at both ends and cuts the result,
// on a UTF-8 character boundary, to at most kMaxFileNameBytes - reserved_bytes bytes; leading
// '-' go too. A name made only of dots gives Texts().m_strUnnamedMedia. The result can be empty
// (a title made only of removed characters and blanks); it is never "." or "..", never starts
// with '-' and never holds a '/'.
std::string MakeSafeFileName(std::string_view title,
                             std::size_t reserved_bytes = kSafeFileNameReserve);

// True when the text holds nothing but spaces (U+0020); an empty text is blank, a tab is not.
bool IsBlankText(std::string_view text);

// Folder of the program file (from /proc/self/exe), ending in '/'; "" when it cannot be read.
std::string GetProgramFolder();

// Receives the main window caption texts that file copies produce. The application sets a sink
// that posts the text to the main thread; without one the texts are dropped. Thread-safe.
void SetCaptionSink(std::function<void(std::string)> sink);

// Progress of a file copy (fits vz::CopyProgress): hands copied x 100 / total, "%" and
// Texts().m_strProcessingSuffix to the caption sink, e.g. "37%..Processing ". With a total of
// 0 nothing is shown. Never stops the copy; restoring the caption afterwards is the caller's.
// Runs on the copying thread.
void CopyProgressRoutine(std::uint64_t total, std::uint64_t copied);

// The user's documents folder: XDG_DOCUMENTS_DIR of "user-dirs.dirs" in $XDG_CONFIG_HOME (or
// ~/.config), "$HOME" expanded; without it, when it is not absolute or when it is the home
// folder itself, ~/Documents.
std::filesystem::path UserDocumentsFolder();

}  // namespace vz
