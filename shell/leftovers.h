// Start-up clean-up of what an earlier run left behind under the program folder:
//   Temp         every file that no process has open
//   Screens      every file
//   TempExport   every file (the drag-out links and copies)
//   Videos       every file whose title holds the deletion mark
// Folders are kept; a file that cannot be deleted is skipped. TempRecords is left alone: a
// recording that is still there was not imported, and the recordings monitor imports it.
#pragma once

#include <filesystem>

namespace vz {

void ClearLeftovers(const std::filesystem::path& program_folder);

// Removes the temporary files that a killed run left where the program writes by rename:
// ".settings.*" in the settings folder, "videos.xml.*" in the program folder and ".vzcopy-*" in
// Videos (each with mkstemp's six letters or digits). A file that a process holds open stays.
// Call it only once the single-instance guard has let this copy run: the temporaries of another
// running copy look the same.
void RemoveStaleTemporaries(const std::filesystem::path& program_folder,
                            const std::filesystem::path& settings_folder);

// Whether any process (this one included) holds the file open, as /proc shows it.
bool IsFileInUse(const std::filesystem::path& file);

}  // namespace vz
