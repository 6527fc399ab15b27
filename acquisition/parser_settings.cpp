/*
 * Copies the parsing switches from the global atomics, the YouTube quality and three UI texts into
 * one ParserSettings value, returned by value.
 */
#include "acquisition/parser_settings.h"

#include "common/settings.h"
#include "common/texts/ui_texts.h"

namespace vz {

ParserSettings LoadParserSettings() {
    // Each load is relaxed and independent of the others, so settings changed at the same time may
    // show up in one snapshot as a mix of old and new values.
    constexpr auto relaxed = std::memory_order_relaxed;
    ParserSettings s;
    s.bDownloadHttp = g_bDownloadHttp.load(relaxed);
    s.bCatchFlv = g_bCatchFlv.load(relaxed);
    s.bCatchMp4 = g_bCatchMp4.load(relaxed);
    s.bCatchWebm = g_bCatchWebm.load(relaxed);
    s.bCatchM4v = g_bCatchM4v.load(relaxed);
    s.bCatchQuicktime = g_bCatchQuicktime.load(relaxed);
    s.bCatchOgg = g_bCatchOgg.load(relaxed);
    s.bCatchMpeg = g_bCatchMpeg.load(relaxed);
    s.bCatchMatroska = g_bCatchMatroska.load(relaxed);
    s.bCatchWmv = g_bCatchWmv.load(relaxed);
    s.bCatchAvi = g_bCatchAvi.load(relaxed);
    s.bCatch3gpp = g_bCatch3gpp.load(relaxed);
    s.bNamingVideos = g_bNamingVideos.load(relaxed);
    s.nNamingDepth = g_nNamingDepth.load(relaxed);
    s.strYoutubeQuality = YoutubeQuality();
    const UiTextTable& texts = Texts();
    s.strUnnamedMedia = texts.m_strUnnamedMedia;
    s.strAudioTrack = texts.m_strAudioTrack;
    s.strAppTitle = texts.m_strAppTitle;
    return s;
}

}  // namespace vz
