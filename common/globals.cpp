/*
 * Defines the folder globals and the monitoring switch; SetFolderGlobals derives every folder from
 * the program folder and the system temporary folder, each ending in '/'.
 */
#include "common/globals.h"

#include <filesystem>
#include <system_error>

namespace vz {

std::string g_strSystemTempPath;
std::string g_strProgramFolder;
std::string g_strVideosFolder;
std::string g_strTempFolder;
std::string g_strTempRecordsFolder;
std::string g_strTempExportFolder;

std::atomic<bool> g_bMonitoringEnabled{false};

namespace {

std::string WithSlash(std::string folder) {
    // An empty folder becomes "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

}  // namespace

void SetFolderGlobals(const std::string& program_folder) {
    std::error_code ec;
    std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
    // If temp_directory_path fails, /tmp is used instead, and nothing is thrown.
    g_strSystemTempPath = WithSlash(ec ? std::string("/tmp") : temp.string());
    g_strProgramFolder = WithSlash(program_folder);
    g_strVideosFolder = g_strProgramFolder + "Videos/";
    g_strTempFolder = g_strProgramFolder + "Temp/";
    g_strTempRecordsFolder = g_strProgramFolder + "TempRecords/";
    g_strTempExportFolder = g_strProgramFolder + "TempExport/";
}

}  // namespace vz
