// What the packet parser reads of the settings and the UI texts, as one immutable snapshot.
// The parser asks its loader for a fresh snapshot for each packet in which it found something,
// so a change in the settings dialog takes effect with the next matching packet.
#pragma once

#include <string>

namespace vz {

struct ParserSettings {
    // Flags and numbers with the values "Restore defaults" gives them.
    bool bDownloadHttp = true;  // g_bDownloadHttp: look at media and page responses at all
    bool bCatchFlv = true;      // g_bCatchFlv ... g_bCatchAvi: media types to catch
    bool bCatchMp4 = true;
    bool bCatchWebm = true;
    bool bCatchM4v = false;
    bool bCatchQuicktime = false;
    bool bCatchOgg = false;
    bool bCatchMpeg = false;
    bool bCatchMatroska = false;
    bool bCatchWmv = false;
    bool bCatchAvi = false;
    bool bCatch3gpp = false;               // g_bCatch3gpp: lets audio responses through
    bool bNamingVideos = true;             // g_bNamingVideos: keep pages for naming
    int nNamingDepth = 50;                 // g_nNamingDepth
    std::string strYoutubeQuality = "34";  // g_strYoutubeQuality: format code or "" for the best

    std::string strUnnamedMedia = "Unnamed media file";  // CMyProjApp::m_strUnnamedMedia
    std::string strAudioTrack = "Audio Track";           // CMyProjApp::m_strAudioTrack
    std::string strAppTitle;  // CMyProjApp::m_strAppTitle (our own agent)
};

// A snapshot of the program's settings globals and UI texts. Any thread.
ParserSettings LoadParserSettings();

}  // namespace vz
