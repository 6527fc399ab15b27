#include "common/summary_properties.h"

#include "common/deletion_mark.h"
#include "common/texts/ui_texts.h"
#include "platform/file_properties.h"

namespace vz {

std::string ReadSummaryProperty(const std::filesystem::path& file, std::string_view name) {
    std::string value = ReadFileProperty(file, name);
    if (value.empty()) return Texts().m_strUnnamedMedia;
    return value;
}

bool WriteSummaryProperty(const std::filesystem::path& file, std::string_view value,
                          std::string_view name) {
    if (!PropertyAttributeName(name)) return false;
    // Titles come from outside text (pages, renames, imports); only MarkFileForDeletion may
    // write the deletion mark.
    if (name == "title") return WriteFileProperty(file, name, RemoveDeletionMark(value));
    return WriteFileProperty(file, name, value);
}

}  // namespace vz
