#include "library/playlist_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "library/library_files.h"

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

bool SaveReplacing(XMLDocument& doc, const fs::path& xml_file) {
    tinyxml2::XMLPrinter printer;
    doc.Print(&printer);
    const std::string_view text(printer.CStr(),
                                printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);

    std::string temp = xml_file.string() + ".XXXXXX";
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

int CountPhotos(XMLElement* root) {
    int n = 0;
    for (XMLElement* e = root->FirstChildElement("photo"); e; e = e->NextSiblingElement("photo"))
        ++n;
    return n;
}

XMLElement* LastPhoto(XMLElement* root) { return root->LastChildElement("photo"); }

// The base name of an "image" value: its file name (after the last "/" or "\") up to the last ".".
std::string_view ImageBaseName(std::string_view image) {
    const auto slash = image.find_last_of("/\\");
    if (slash != std::string_view::npos) image.remove_prefix(slash + 1);
    const auto dot = image.rfind('.');
    return dot == std::string_view::npos ? image : image.substr(0, dot);
}

}  // namespace

bool PlaylistAddFront(const fs::path& xml_file, const PlaylistEntry& entry) {
    std::lock_guard lock(PlaylistMutex());
    XMLDocument doc;
    XMLElement* root = LoadRoot(doc, xml_file);
    if (!root) return false;

    int count = CountPhotos(root);
    while (count >= kMaxPlaylistEntries) {
        root->DeleteChild(LastPhoto(root));
        --count;
    }

    XMLElement* photo = doc.NewElement("photo");
    photo->SetText(DurationColumnText(entry.duration).c_str());
    photo->SetAttribute("image", entry.image.c_str());
    photo->SetAttribute("video", entry.video.c_str());

    XMLElement* first = root->FirstChildElement("photo");
    if (!first) {
        root->InsertEndChild(photo);
    } else if (const tinyxml2::XMLNode* before = first->PreviousSibling()) {
        root->InsertAfterChild(const_cast<tinyxml2::XMLNode*>(before), photo);
    } else {
        root->InsertFirstChild(photo);
    }
    return SaveReplacing(doc, xml_file);
}

std::optional<int> PlaylistRemoveImage(const fs::path& xml_file, std::string_view base_name) {
    std::lock_guard lock(PlaylistMutex());
    XMLDocument doc;
    XMLElement* root = LoadRoot(doc, xml_file);
    if (!root) return std::nullopt;
    int removed = 0;
    if (!base_name.empty()) {
        for (XMLElement* e = root->FirstChildElement("photo"); e;) {
            XMLElement* next = e->NextSiblingElement("photo");
            const char* image = e->Attribute("image");
            if (image && ImageBaseName(image) == base_name) {
                root->DeleteChild(e);
                ++removed;
            }
            e = next;
        }
    }
    if (!SaveReplacing(doc, xml_file)) return std::nullopt;
    return removed;
}

std::vector<PlaylistEntry> ReadPlaylist(const fs::path& xml_file) {
    std::vector<PlaylistEntry> entries;
    std::lock_guard lock(PlaylistMutex());
    XMLDocument doc;
    XMLElement* root = LoadRoot(doc, xml_file);
    if (!root) return entries;
    for (XMLElement* e = root->FirstChildElement("photo"); e; e = e->NextSiblingElement("photo")) {
        const char* image = e->Attribute("image");
        const char* video = e->Attribute("video");
        const char* text = e->GetText();
        entries.push_back({image ? image : "", video ? video : "", text ? text : ""});
    }
    return entries;
}

}  // namespace vz
