#pragma once

// Texts cross between the program's UTF-8 strings and wx's strings here, so that no window
// converts through the locale's encoding by accident.

#include <wx/string.h>

#include <string>
#include <string_view>

namespace vz {

wxString Wx(std::string_view text);
std::string Utf8(const wxString& text);

}  // namespace vz
