/*
 * Finds, strips and writes the deletion mark; stripping searches again from the start after every
 * erase, so a mark formed by the text on either side of a removed one is also taken out.
 */
#include "common/deletion_mark.h"

#include "platform/file_properties.h"

namespace vz {

bool HasDeletionMark(std::string_view title) {
    return title.find(kDeletionMark) != std::string_view::npos;
}

std::string RemoveDeletionMark(std::string_view title) {
    std::string out(title);
    // Removing "InOrderToDelete" from "InOrderInOrderToDeleteToDelete" forms it again: repeat.
    for (size_t at; (at = out.find(kDeletionMark)) != std::string::npos;)
        out.erase(at, kDeletionMark.size());
    return out;
}

bool MarkFileForDeletion(const std::filesystem::path& file) {
    return WriteFileProperty(file, "title", kDeletionMark);
}

}  // namespace vz
