// Signal dispositions the program sets once at start, before it starts any thread.
#pragma once

namespace vz {

// A write past the process's file-size limit (RLIMIT_FSIZE) then fails with EFBIG, which the
// downloader and the builder report as a full disk, instead of SIGXFSZ ending the program with
// every running download. Outside programs still start with the default (platform/process).
void IgnoreFileSizeSignal();

}  // namespace vz
