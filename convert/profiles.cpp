/*
 * Reads and rewrites the conversion profile XML with tinyxml2 and builds the converter's output
 * paths. Every ProfileStore method loads the file afresh through Load, which also demands a root
 * element, so later steps reach root without a null check. SetOutputFolder and Apply write back
 * through Save's temporary file and rename. The tree, the applied parameter lists and the codec
 * limits are read from the same category, group and profile elements, matched by substring
 * membership. The path helpers are string functions over folders that end in '/'.
 */
#include "convert/profiles.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <utility>

#include "common/file_helpers.h"
#include "common/texts/ui_texts.h"

namespace vz {

namespace fs = std::filesystem;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

std::string g_strConverterOutputFolder;
std::string g_strConverterExtension = "ext";

namespace {

// A missing attribute reads as empty text.
std::string Attr(const XMLElement* element, const char* name) {
    const char* value = element ? element->Attribute(name) : nullptr;
    return value ? value : "";
}

// Substring test of a membership list; an empty key belongs nowhere.
bool ListHolds(const std::string& list, const std::string& key) {
    // Being a substring test, a key is held by any list that contains it inside a longer name: key
    // "Video" is held by the list "Video Files".
    return !key.empty() && list.find(key) != std::string::npos;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    // The search resumes after the inserted text, so a replacement that contains the searched text
    // is not replaced again. With from "ab" and to "xab", the text "ab" becomes "xab" and the loop
    // ends.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

bool Load(XMLDocument& doc, const fs::path& file) {
    // A file that parses but has no root counts as unreadable. That is what lets the methods below
    // follow FirstChildElement("root") directly.
    return doc.LoadFile(file.c_str()) == tinyxml2::XML_SUCCESS && doc.FirstChildElement("root");
}

// Writes the document beside the file, then renames it over the file, so that a reader never
// sees half a file and a full disk leaves the old file in place.
bool Save(XMLDocument& doc, const fs::path& file) {
    // mkstemp fills the six X's with a unique suffix and creates the file in the target's own
    // folder, so the rename stays within one file system.
    std::string temp = file.string() + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) return false;
    FILE* out = fdopen(fd, "w");
    if (!out) {
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    bool ok = doc.SaveFile(out) == tinyxml2::XML_SUCCESS;
    // Each step runs even after an earlier one failed, so the stream is always closed; once any
    // step fails, ok stays false.
    ok = fflush(out) == 0 && ok;
    ok = fsync(fileno(out)) == 0 && ok;
    ok = fclose(out) == 0 && ok;
    // mkstemp creates the file with mode 0600; this widens it to 0644 before it takes the old
    // file's place.
    if (ok) ::chmod(temp.c_str(), 0644);
    // On any failure the temporary is removed and the old file stays as it was.
    if (!ok || std::rename(temp.c_str(), file.c_str()) != 0) {
        unlink(temp.c_str());
        return false;
    }
    return true;
}

XMLElement* FindProfile(XMLDocument& doc, std::string_view name) {
    // root exists here because callers only pass documents that passed Load.
    XMLElement* profiles = doc.FirstChildElement("root")->FirstChildElement("profiles");
    for (XMLElement* p = profiles ? profiles->FirstChildElement("profile") : nullptr; p;
         p = p->NextSiblingElement("profile"))
        if (Attr(p, "name") == name) return p;
    return nullptr;
}

const XMLElement* Child(const XMLElement* element, const char* name) {
    return element ? element->FirstChildElement(name) : nullptr;
}

// A parameter element's values, cut after the entry equal to cap_after when it is given and in
// the list.
ParamList ReadList(const XMLElement* param, bool auto_params,
                   const std::string* cap_after = nullptr) {
    ParamList list;
    std::vector<std::pair<std::string, bool>> values;  // text, marked
    for (const XMLElement* v = param ? param->FirstChildElement("value") : nullptr; v;
         v = v->NextSiblingElement("value")) {
        const char* text = v->GetText();
        const bool marked =
            v->Attribute("default") != nullptr || (auto_params && v->Attribute("auto") != nullptr);
        values.emplace_back(text ? text : "", marked);
    }
    size_t end = values.size();
    // The cap keeps entries up to and including the first equal one. Values 320x240, 640x480 and
    // 1280x720 with cap 640x480 keep two entries. A cap not in the list leaves end at the full
    // size.
    if (cap_after) {
        for (size_t i = 0; i < values.size(); ++i)
            if (values[i].first == *cap_after) {
                end = i + 1;
                break;
            }
    }
    for (size_t i = 0; i < end; ++i) {
        list.entries.push_back(values[i].first);
        // A later mark overwrites an earlier one, so the last marked entry inside the kept range
        // is the default. Marks beyond the cap are dropped, and with no mark left default_pos
        // stays 0.
        if (values[i].second) list.default_pos = static_cast<int>(i);
    }
    return list;
}

std::string TranslateCategory(std::string text) {
    const UiTextTable& t = Texts();
    const std::pair<const char*, const std::string*> names[] = {
        {"Mobile Phones", &t.m_strCategoryMobilePhones},
        {"Video Files", &t.m_strCategoryVideoFiles},
        {"Audio Files", &t.m_strCategoryAudioFiles},
        {"Other Devices", &t.m_strCategoryOtherDevices},
    };
    // Replacements run in table order over the text produced so far, so a description holding
    // several English names has each of them replaced.
    for (const auto& [from, to] : names) ReplaceAll(text, from, *to);
    return text;
}

std::string TranslateGroup(std::string text) {
    const UiTextTable& t = Texts();
    const std::pair<const char*, const std::string*> names[] = {
        {"Samsung Phones", &t.m_strCategorySamsungPhones},
        {"Samsung Tablets", &t.m_strCategorySamsungTablets},
        {"Android Phones", &t.m_strCategoryAndroidPhones},
        {"Android Tablets", &t.m_strCategoryAndroidTablets},
        {"Mobile Phone", &t.m_strCategoryOldMobilePhones},
        {"Common Video Formats", &t.m_strCategoryCommonVideo},
        {"Common Audio Formats", &t.m_strCategoryCommonAudio},
    };
    // Applied in table order: "Mobile Phone" is searched only after "Samsung Phones" and "Android
    // Phones" have already been replaced.
    for (const auto& [from, to] : names) ReplaceAll(text, from, *to);
    return text;
}

}  // namespace

std::string DefaultConverterOutputFolder() {
    // NormalizeFolder appends another '/' and then collapses the doubled slash, so the result ends
    // in exactly one '/'.
    return NormalizeFolder((UserDocumentsFolder() / "Vezudidirez").string() + "/");
}

bool ProfileStore::Readable() const {
    XMLDocument doc;
    return Load(doc, file_);
}

std::vector<ProfileTreeItem> ProfileStore::BuildTree() const {
    std::vector<ProfileTreeItem> tree;
    XMLDocument doc;
    if (!Load(doc, file_)) return tree;
    const XMLElement* root = doc.FirstChildElement("root");
    const XMLElement* categories = Child(root, "categories");
    const XMLElement* groups = Child(root, "groups");
    const XMLElement* profiles = Child(root, "profiles");
    for (const XMLElement* c = Child(categories, "category"); c;
         c = c->NextSiblingElement("category")) {
        // Groups and profiles are rescanned in full for each parent, so a group listed in two
        // categories appears under both, and a profile in two groups appears twice.
        ProfileTreeItem category{TranslateCategory(Attr(c, "desc")), {}, false};
        for (const XMLElement* g = Child(groups, "group"); g; g = g->NextSiblingElement("group")) {
            if (!ListHolds(Attr(g, "in_category"), Attr(c, "name"))) continue;
            ProfileTreeItem group{TranslateGroup(Attr(g, "desc")), {}, false};
            for (const XMLElement* p = Child(profiles, "profile"); p;
                 p = p->NextSiblingElement("profile")) {
                if (!ListHolds(Attr(p, "groups"), Attr(g, "name"))) continue;
                // The user flag follows the mere presence of the attribute, whatever its value.
                group.children.push_back({Attr(p, "name"), {}, p->Attribute("user") != nullptr});
            }
            category.children.push_back(std::move(group));
        }
        tree.push_back(std::move(category));
    }
    return tree;
}

std::string ProfileStore::OutputFolder() const {
    XMLDocument doc;
    if (!Load(doc, file_)) return "";
    // A missing attribute gives "" through Attr.
    return Attr(doc.FirstChildElement("root"), "output_folder");
}

bool ProfileStore::SetOutputFolder(const std::string& folder) {
    XMLDocument doc;
    if (!Load(doc, file_)) return false;
    doc.FirstChildElement("root")->SetAttribute("output_folder", folder.c_str());
    return Save(doc, file_);
}

std::optional<ProfileStore::Applied> ProfileStore::Apply(std::string_view name, bool auto_params) {
    XMLDocument doc;
    if (!Load(doc, file_)) return std::nullopt;
    XMLElement* profiles = doc.FirstChildElement("root")->FirstChildElement("profiles");
    XMLElement* chosen = nullptr;
    bool changed = false;
    // Every profile with another name loses its mark. Every profile with this name gets one, so
    // duplicates of the name are all marked, while only the first supplies the parameters.
    for (XMLElement* p = profiles ? profiles->FirstChildElement("profile") : nullptr; p;
         p = p->NextSiblingElement("profile")) {
        if (Attr(p, "name") != name) {
            p->DeleteAttribute("user");
            continue;
        }
        if (!chosen) chosen = p;
        // changed is set only when a mark is added. Removing marks from other profiles alone does
        // not cause a save.
        if (Attr(p, "user").empty()) {
            p->SetAttribute("user", "1");
            changed = true;
        }
    }
    // Returning here drops the mark changes made in memory; nothing is written.
    if (!chosen) return std::nullopt;
    Applied applied;
    applied.file_ext = Attr(chosen, "file_ext");
    const XMLElement* params = Child(chosen, "params");
    const XMLElement* video = Child(params, "video");
    const XMLElement* audio = Child(params, "audio");
    // The boxes are filled in ParamIndex order. A missing element along the chain gives an empty
    // list with default_pos 0, since Child passes null through.
    applied.params[kVideoCodec] = ReadList(Child(video, "codec"), auto_params);
    applied.params[kFrameSize] = ReadList(Child(video, "size"), auto_params);
    applied.params[kVideoBitrate] = ReadList(Child(video, "bitrate"), auto_params);
    applied.params[kFrameRate] = ReadList(Child(video, "framerate"), auto_params);
    applied.params[kAudioCodec] = ReadList(Child(audio, "codec"), auto_params);
    applied.params[kAudioBitrate] = ReadList(Child(audio, "bitrate"), auto_params);
    applied.params[kSampleRate] = ReadList(Child(audio, "samplerate"), auto_params);
    applied.params[kChannels] = ReadList(Child(audio, "channel"), auto_params);
    // saved stays false when no mark was new or when the write failed.
    if (changed) applied.saved = Save(doc, file_);
    return applied;
}

std::optional<ProfileStore::Limited> ProfileStore::LimitedVideoLists(std::string_view name,
                                                                     std::string_view video_codec,
                                                                     bool auto_params) const {
    XMLDocument doc;
    if (!Load(doc, file_)) return std::nullopt;
    const XMLElement* profile = FindProfile(doc, name);
    const XMLElement* params = Child(profile, "params");
    const XMLElement* video = Child(params, "video");
    const XMLElement* limits = Child(params, "limits");
    // An unknown profile name yields a null profile, which Child carries through to a null video,
    // so it also ends here.
    if (!video || !limits) return std::nullopt;
    std::optional<std::string> size_max, bitrate_max;
    // Every limit that matches the codec is read, and a later one overwrites a max found by an
    // earlier one.
    for (const XMLElement* l = Child(limits, "limit"); l; l = l->NextSiblingElement("limit")) {
        if (Attr(l, "depend") != "Video Codec" || Attr(l, "value") != video_codec) continue;
        const XMLElement* limit_video = Child(l, "video");
        if (const XMLElement* max = Child(Child(limit_video, "size"), "max"))
            size_max = max->GetText() ? max->GetText() : "";
        if (const XMLElement* max = Child(Child(limit_video, "bitrate"), "max"))
            bitrate_max = max->GetText() ? max->GetText() : "";
    }
    Limited limited;
    limited.size = ReadList(Child(video, "size"), auto_params, size_max ? &*size_max : nullptr);
    limited.bitrate =
        ReadList(Child(video, "bitrate"), auto_params, bitrate_max ? &*bitrate_max : nullptr);
    return limited;
}

std::string OutputPathFor(const std::string& folder, std::string_view title, const fs::path& input,
                          std::string_view extension) {
    // The name falls back from the title to the input's stem, then to the UI's unnamed text. "."
    // or ".." is never used as a file name.
    std::string name = MakeSafeFileName(title);
    if (name.empty()) name = MakeSafeFileName(input.stem().string());
    if (name.empty() || name == "." || name == "..") name = Texts().m_strUnnamedMedia;
    // folder is joined as given, so it must already end in '/'.
    return folder + name + "." + std::string(extension);
}

std::string ReplaceOutputExtension(const std::string& path, std::string_view old_ext,
                                   std::string_view new_ext) {
    const std::string old_suffix = "." + std::string(old_ext);
    // Only a true suffix is replaced: "a/clip.mp4" with old "mp4" and new "avi" gives
    // "a/clip.avi", while "clip.mp4 x.mkv" is returned unchanged.
    if (path.size() < old_suffix.size() ||
        path.compare(path.size() - old_suffix.size(), old_suffix.size(), old_suffix) != 0)
        return path;
    return path.substr(0, path.size() - old_suffix.size()) + "." + std::string(new_ext);
}

std::string ReplaceOutputFolder(const std::string& path, std::string_view old_folder,
                                std::string_view new_folder) {
    // rfind at position 0 is a prefix test. An empty old folder leaves every path unchanged.
    if (old_folder.empty() || path.rfind(old_folder, 0) != 0) return path;
    return std::string(new_folder) + path.substr(old_folder.size());
}

std::string NormalizeFolder(std::string folder) {
    // Appending first guarantees a trailing '/'. The loop then removes one slash of each pair
    // until none remain: "/home//me/" becomes "/home//me//", then "/home/me//", then "/home/me/".
    folder += "/";
    for (size_t at = folder.find("//"); at != std::string::npos; at = folder.find("//"))
        folder.erase(at, 1);
    return folder;
}

void MakeOutputPathsDistinct(std::vector<std::string>& paths) {
    // taken starts with every original path, so a renamed row never lands on the path of a later
    // row.
    std::set<std::string> taken(paths.begin(), paths.end());
    std::set<std::string> seen;
    for (std::string& path : paths) {
        // The first occurrence keeps its path; only repeats are renamed.
        if (seen.insert(path).second) continue;
        const fs::path p(path);
        // A path without a folder gets no leading '/'.
        const std::string folder = p.has_parent_path() ? p.parent_path().string() + "/" : "";
        const std::string stem = p.stem().string();
        const std::string ext = p.extension().string();
        // Three rows of "out/a.mp4" become "out/a.mp4", "out/a (2).mp4" and "out/a (3).mp4", since
        // "(2)" is already taken when the third row is renamed.
        for (int n = 2;; ++n) {
            std::string candidate = folder + stem + " (" + std::to_string(n) + ")" + ext;
            if (taken.count(candidate)) continue;
            path = candidate;
            taken.insert(candidate);
            seen.insert(candidate);
            break;
        }
    }
}

}  // namespace vz
