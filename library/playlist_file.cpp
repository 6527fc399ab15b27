#include "library/playlist_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_set>

#include "library/library_files.h"
#include "platform/temp_files.h"

namespace vz {

namespace fs = std::filesystem;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

std::mutex& PlaylistMutex() {
    static std::mutex mutex;
    return mutex;
}

// Loads the document and returns its "slideshow" root, or nullptr.
XMLElement* LoadRoot(XMLDocument& doc, const fs::path& xml_file) {
    if (doc.LoadFile(xml_file.c_str()) != tinyxml2::XML_SUCCESS) return nullptr;
    XMLElement* root = doc.RootElement();
    if (!root || std::string_view(root->Name()) != "slideshow") return nullptr;
    return root;
}

// Escapes for an attribute value or, with spaces_too, an element's text: the parser drops a text
// made only of white space, so there blanks are written as references as well.
void AppendEscaped(std::string& out, std::string_view text, bool spaces_too = false) {
    for (char c : text) {
        if (spaces_too && c == ' ') {
            out += "&#32;";
            continue;
        }
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // CR, LF, TAB and the other control characters as references: a parser turns
                // a raw CR into LF and a raw LF in an attribute into a blank.
                if (static_cast<unsigned char>(c) < 0x20)
                    out += "&#" + std::to_string(static_cast<int>(c)) + ";";
                else
                    out += c;
        }
    }
}

std::vector<PlaylistEntry> Entries(XMLElement* root) {
    std::vector<PlaylistEntry> entries;
    for (XMLElement* e = root->FirstChildElement("photo"); e; e = e->NextSiblingElement("photo")) {
        const char* image = e->Attribute("image");
        const char* video = e->Attribute("video");
        const char* text = e->GetText();
        entries.push_back({image ? image : "", video ? video : "", text ? text : ""});
    }
    return entries;
}

// The file's text: the root and its "photo" elements, nothing else, so that whatever else an
// old file held can never make the new one unreadable.
std::string PlaylistText(const std::vector<PlaylistEntry>& entries) {
    if (entries.empty()) return "<slideshow />\n";
    std::string text = "<slideshow>\n";
    for (const PlaylistEntry& e : entries) {
        text += "    <photo image=\"";
        AppendEscaped(text, e.image);
        text += "\" video=\"";
        AppendEscaped(text, e.video);
        text += "\">";
        AppendEscaped(text, e.duration, true);
        text += "</photo>\n";
    }
    text += "</slideshow>\n";
    return text;
}

// Writes the entries in place of the file. The text is parsed back first and must give the same
// entries, so a file that would not load again is never put in place.
bool SaveReplacing(const std::vector<PlaylistEntry>& entries, const fs::path& xml_file) {
    const std::string text = PlaylistText(entries);
    XMLDocument check;
    if (check.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) return false;
    XMLElement* root = check.RootElement();
    if (!root || std::string_view(root->Name()) != "slideshow" || Entries(root) != entries)
        return false;

    std::string temp = xml_file.string() + "." + std::string(kTemporaryNameEnd);
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<std::size_t>(n);
    }
    ok = ::fchmod(fd, 0644) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = ::rename(temp.c_str(), xml_file.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

std::optional<std::vector<PlaylistEntry>> LoadEntries(const fs::path& xml_file) {
    XMLDocument doc;
    XMLElement* root = LoadRoot(doc, xml_file);
    if (!root) return std::nullopt;
    return Entries(root);
}

// The base name of an "image" value: its file name (after the last "/" or "\") up to the last ".".
std::string_view ImageBaseName(std::string_view image) {
    const auto slash = image.find_last_of("/\\");
    if (slash != std::string_view::npos) image.remove_prefix(slash + 1);
    const auto dot = image.rfind('.');
    return dot == std::string_view::npos ? image : image.substr(0, dot);
}

}  // namespace

bool PlaylistAddFront(const fs::path& xml_file, const PlaylistEntry& entry,
                      const std::function<std::vector<PlaylistEntry>()>& fresh_entries) {
    std::lock_guard lock(PlaylistMutex());
    std::optional<std::vector<PlaylistEntry>> loaded = LoadEntries(xml_file);
    std::vector<PlaylistEntry> entries;
    if (loaded) {
        entries = std::move(*loaded);
    } else if (fresh_entries) {
        for (PlaylistEntry& e : fresh_entries())
            if (e.video != entry.video) entries.push_back(std::move(e));
    }
    if (entries.size() >= static_cast<std::size_t>(kMaxPlaylistEntries))
        entries.resize(kMaxPlaylistEntries - 1);
    entries.insert(entries.begin(), {entry.image, entry.video, DurationColumnText(entry.duration)});
    return SaveReplacing(entries, xml_file);
}

std::optional<int> PlaylistRemoveImages(const fs::path& xml_file,
                                        const std::vector<std::string>& base_names) {
    std::lock_guard lock(PlaylistMutex());
    std::optional<std::vector<PlaylistEntry>> entries = LoadEntries(xml_file);
    if (!entries) return std::nullopt;
    const std::unordered_set<std::string_view> names(base_names.begin(), base_names.end());
    const int removed = static_cast<int>(std::erase_if(*entries, [&](const PlaylistEntry& e) {
        const std::string_view base = ImageBaseName(e.image);
        return !base.empty() && names.count(base) > 0;
    }));
    // Nothing of the names in it: the file stays as it is.
    if (removed > 0 && !SaveReplacing(*entries, xml_file)) return std::nullopt;
    return removed;
}

std::optional<int> PlaylistRemoveImage(const fs::path& xml_file, std::string_view base_name) {
    return PlaylistRemoveImages(xml_file, {std::string(base_name)});
}

std::vector<PlaylistEntry> ReadPlaylist(const fs::path& xml_file) {
    std::lock_guard lock(PlaylistMutex());
    return LoadEntries(xml_file).value_or(std::vector<PlaylistEntry>{});
}

bool IsPlaylistTemporary(const fs::path& xml_file, std::string_view file_name) {
    return IsTemporaryName(file_name, xml_file.filename().string() + ".");
}

}  // namespace vz
