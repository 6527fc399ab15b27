// Extended-attribute helpers shared by the platform layer's property and copy code (not for use
// outside platform/).
#pragma once

namespace vz::xattr_util {

// Copies every user.* attribute of the file open as src_fd onto dst_fd. Returns 0 on success
// (also when src has no attributes or its file system keeps none), else the errno of the first
// attribute that could not be read or written.
int CopyUserAttributes(int src_fd, int dst_fd);

}  // namespace vz::xattr_util
