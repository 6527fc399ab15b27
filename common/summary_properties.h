// A media file's own text properties: "title" (shown in the library), "author" (the address of
// the page the media came from) and "comments" (duration, format and frame size). They travel
// with the file as extended attributes (platform/file_properties.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vz {

// The stored text of "title", "author" or "comments"; Texts().m_strUnnamedMedia when the file,
// the property or its text is missing or empty, or the name is none of the three. Any thread.
std::string ReadSummaryProperty(const std::filesystem::path& file, std::string_view name);

// Stores the text (an empty value is stored as empty). Failures are silent: a missing file, a
// file system without user attributes, or an unknown name leaves nothing written. Returns
// whether the value was stored, for callers that care.
bool WriteSummaryProperty(const std::filesystem::path& file, std::string_view value,
                          std::string_view name);

}  // namespace vz
