#include "acquisition/parser_settings.h"

#include "app/texts/ui_texts.h"

namespace vz {

// Until the settings globals exist, the parser runs with the default values.
ParserSettings LoadParserSettings() {
    ParserSettings s;
    const UiTextTable& texts = Texts();
    s.strUnnamedMedia = texts.m_strUnnamedMedia;
    s.strAppTitle = texts.m_strAppTitle;
    return s;
}

}  // namespace vz
