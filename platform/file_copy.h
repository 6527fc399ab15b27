// File copy with progress that carries the file's properties (extended attributes) along. The copy
// is written under a temporary name in the destination folder and renamed when complete, so a
// failed copy leaves nothing behind and never replaces an existing file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace vz {

// The temporary copy in the destination folder is named this and six letters or digits.
inline constexpr std::string_view kCopyTemporaryStart = ".vzcopy-";

// Whether a file name is that of a temporary copy (one that a killed run may leave behind).
bool IsCopyTemporary(std::string_view file_name);

// Called on the copying thread after each block: total size and bytes copied so far. Never called
// for an empty file.
using CopyProgress = std::function<void(std::uint64_t total, std::uint64_t copied)>;

// Copies src to dst with its permission bits, times and user.* attributes (left out when dst's file
// system keeps none). Fails (false, with a message in *error) when dst exists or appears meanwhile,
// src cannot be read, or a write fails (a full disk): the partial temporary file is removed.
bool CopyFileWithProgress(const std::filesystem::path& src, const std::filesystem::path& dst,
                          const CopyProgress& progress, std::string* error = nullptr);

// Removes from folder the temporaries of copies that a killed run left there; those of copies
// still being written (by this or another copy of the program) stay. Returns how many went.
int RemoveStaleCopies(const std::filesystem::path& folder);

}  // namespace vz
