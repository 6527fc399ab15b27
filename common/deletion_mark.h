// The deletion mark. The program's own delete writes it as a file's title; at the next start
// every file in Videos whose title holds it is removed. A title made from outside text (a page
// title, a rename, an imported file's name) must never carry it, or that text could delete a file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vz {

inline constexpr std::string_view kDeletionMark = "InOrderToDelete";

// Whether the title holds the mark (case-sensitive).
bool HasDeletionMark(std::string_view title);

// The title with every occurrence of the mark taken out, also occurrences that the removal of
// another one would form. Use it for every title taken from outside text.
std::string RemoveDeletionMark(std::string_view title);

// The program's own delete: writes the mark as the file's title, so that the next start removes
// the file. WriteSummaryProperty never writes the mark.
bool MarkFileForDeletion(const std::filesystem::path& file);

}  // namespace vz
