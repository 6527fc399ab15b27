// Names of the temporary files that mkstemp makes: a fixed start, then six letters or digits in
// place of its "XXXXXX". The program writes such files beside the file they replace and renames
// them into place; a run that is killed meanwhile leaves one behind.
#pragma once

#include <string>
#include <string_view>

namespace vz {

inline constexpr std::string_view kTemporaryNameEnd = "XXXXXX";

// The pattern to hand mkstemp for names that start with `start`.
inline std::string TemporaryNamePattern(std::string_view start) {
    return std::string(start) + std::string(kTemporaryNameEnd);
}

// Whether a file name is one that mkstemp made from TemporaryNamePattern(start).
inline bool IsTemporaryName(std::string_view name, std::string_view start) {
    if (name.size() != start.size() + kTemporaryNameEnd.size() || !name.starts_with(start))
        return false;
    for (const char c : name.substr(start.size())) {
        const bool letter_or_digit =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!letter_or_digit) return false;
    }
    return true;
}

}  // namespace vz
