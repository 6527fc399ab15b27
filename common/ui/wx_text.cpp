/*
 * Converts texts between the program's UTF-8 std::string and wxString, always passing explicit
 * lengths.
 */
#include "common/ui/wx_text.h"

namespace vz {

wxString Wx(std::string_view text) { return wxString::FromUTF8(text.data(), text.size()); }

std::string Utf8(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

}  // namespace vz
