// Per-file text properties kept in extended attributes, so that the file carries its title, source
// page and description wherever it is copied (by us) and file managers can read them:
//   "title"    -> user.dublincore.title
//   "author"   -> user.xdg.referrer.url   (the source page address)
//   "comments" -> user.xdg.comment
// A file system without user attributes behaves like a file without properties.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vz {

// The attribute name for "title", "author" or "comments"; nullopt for any other name.
std::optional<std::string> PropertyAttributeName(std::string_view property);

// The stored text; empty when the file, the attribute or the property name is missing.
std::string ReadFileProperty(const std::filesystem::path& file, std::string_view property);
// Stores the text; false when it could not be written. Through a symbolic link only when its
// target lies inside the link's folder: a link that leaves the folder is never written through.
bool WriteFileProperty(const std::filesystem::path& file, std::string_view property,
                       std::string_view value);
// Copies every user.* attribute of src onto dst; false when one could not be written.
bool CopyFileProperties(const std::filesystem::path& src, const std::filesystem::path& dst);

}  // namespace vz
