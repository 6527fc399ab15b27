/*
 * Checks client names for length and allowed characters, and formats result codes as the hex text
 * that error messages show.
 */
#include "burner/disc_layer.h"

#include <cstdio>
#include <cstring>

namespace vz {

bool IsValidClientName(const std::string& name) {
    if (name.empty() || name.size() > 63) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || std::strchr(" ,-.:;_", c) != nullptr;
        // strchr also matches the string's terminating NUL, so an embedded '\0' would pass the
        // character test; it is rejected here.
        if (!ok || c == '\0') return false;
    }
    return true;
}

std::string HexCode(HResult code, bool upper) {
    char text[16];
    // The cast keeps negative codes in their bit pattern, so kErrFail prints as 0x80004005.
    std::snprintf(text, sizeof text, upper ? "0x%08X" : "0x%08x", static_cast<unsigned>(code));
    return text;
}

}  // namespace vz
