// The UI text table: one member per visible text of the main program, filled for one language.
#pragma once

#include <string>

namespace vz {

struct UiTextTable {
    std::string m_strAppTitle;
    std::string m_strUnnamedMedia;
    std::string m_strProcessingSuffix;
};

// Fills every member for the language code ("EN" or "RU"); any other code gives English.
void FillUiTextTable(UiTextTable& table, const std::string& language);

// The process-wide table, filled for "EN" on first use.
const UiTextTable& Texts();

}  // namespace vz
