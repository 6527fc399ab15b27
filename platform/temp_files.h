// Temporary files that a job writes beside its result before renaming it into place, their names,
// and the removal of those a killed run left behind. Their names are what mkstemp makes: a fixed
// start, then six letters or digits in place of its "XXXXXX". A job holds its temporary under an
// exclusive flock for as long as it writes it; one that nobody holds is stale. So a sweep never
// removes the temporary of a job that is still running, in this process or in another copy of the
// program.
#pragma once

#include <filesystem>
#include <functional>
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

// Creates a new file from a pattern ending in "XXXXXX" and then suffix_length more characters
// (mkstemps), close-on-exec and locked; the pattern becomes its name. Returns the descriptor,
// which the job keeps open while the file is written and closes only after the rename (closing
// releases the lock); -1 with errno set when no file can be made.
int CreateLockedTemporary(std::string& pattern, int suffix_length);

// Removes the regular files in folder whose names is_temporary accepts and that nobody holds
// locked. Returns how many it removed.
int RemoveStaleTemporaries(const std::filesystem::path& folder,
                           const std::function<bool(std::string_view name)>& is_temporary);

}  // namespace vz
