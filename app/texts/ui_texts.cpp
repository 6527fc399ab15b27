/*
 * Fills the text table in English whatever language is passed, since the argument is not read.
 * Texts builds one table on first call and returns it from then on.
 */
#include "app/texts/ui_texts.h"

namespace vz {

void FillUiTextTable(UiTextTable& t, const std::string& language) {
    t.m_strAppTitle = "Vezudidirez - program to Record & Convert";
    t.m_strUnnamedMedia = "Unnamed media file";
    t.m_strProcessingSuffix = "..Processing ";
}

const UiTextTable& Texts() {
    static const UiTextTable table = [] {
        UiTextTable t;
        FillUiTextTable(t, "EN");
        return t;
    }();
    return table;
}

}  // namespace vz
