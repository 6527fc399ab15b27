// Temporary files that a job writes beside its result before renaming it into place, and the
// removal of those a killed run left behind. A job holds its temporary under an exclusive flock
// for as long as it writes it; one that nobody holds is stale. So a sweep never removes the
// temporary of a job that is still running, in this process or in another copy of the program.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vz {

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
