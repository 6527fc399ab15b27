// Folder globals of the main program and the monitoring switch.
//
// The folder globals are absolute UTF-8 paths ending in '/'. The main window sets them once with
// SetFolderGlobals() before it starts any worker thread; after that they are only read, so
// threads started later may read them without a lock.
#pragma once

#include <atomic>
#include <string>

namespace vz {

extern std::string g_strSystemTempPath;     // the system's temporary folder
extern std::string g_strProgramFolder;      // folder of the program file
extern std::string g_strVideosFolder;       // program folder + "Videos/"
extern std::string g_strTempFolder;         // program folder + "Temp/"
extern std::string g_strTempRecordsFolder;  // program folder + "TempRecords/"
extern std::string g_strTempExportFolder;   // program folder + "TempExport/"

// Folders relative to the current folder, which the program makes its program folder at start.
inline constexpr const char* g_strTempSubfolder = "Temp/";
inline constexpr const char* g_strVideosSubfolder = "Videos/";

// Sets every folder global from the program folder (a missing trailing '/' is added) and the
// system temporary folder. Call once on the main thread before worker threads start.
void SetFolderGlobals(const std::string& program_folder);

// Whether the sniffer passes captured packets on: switched by the MONITOR movie and by screen
// recording, read by the capture thread.
extern std::atomic<bool> g_bMonitoringEnabled;

}  // namespace vz
