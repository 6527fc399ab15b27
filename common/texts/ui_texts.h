// The UI text table: one member per visible text of the main program, filled once at start-up
// for one language and read directly by the windows that show the texts. Texts are UTF-8 and
// quoted exactly: leading and trailing spaces belong to them (prefixes and suffixes are joined by
// their users), and "\t" in a menu text separates the item from its accelerator.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace vz {

struct UiTextTable {
    // Application-wide: caption, tray tip, agent of page fetches, default media title
    std::string m_strAppTitle;
    std::string m_strUnnamedMedia;

    // Downloads and the download-queue list
    std::string m_strDownloadingSuffix;
    std::string m_strTimeout;
    std::string m_strDiskFull;
    std::string m_strRepairFailed;
    std::string m_strCopyrightNotice;
    std::string m_strDetectedMediaFile;
    std::string m_strAudioTrack;
    std::string m_strColumnCancelHint;
    std::string m_strColumnProgress;
    std::string m_strCancelDownload;

    // Imported recordings and the texts that follow a percentage in the caption
    std::string m_strAudioRecordPrefix;
    std::string m_strVideoRecordPrefix;
    std::string m_strImportingAudioRecord;
    std::string m_strImportingVideoRecord;
    std::string m_strProcessingSuffix;
    std::string m_strConvertingSuffix;
    std::string m_strCuttingSuffix;
    std::string m_strRecordImportFailed;

    // Media list column headers
    std::string m_strColumnTitle;
    std::string m_strColumnDate;
    std::string m_strColumnSize;
    std::string m_strColumnFormat;
    std::string m_strColumnDuration;
    std::string m_strColumnResolution;

    // Media list menus ("\t" separates the accelerator column)
    std::string m_strMenuDownloadByUrl;
    std::string m_strMenuRecordVideo;
    std::string m_strMenuRecordSound;
    std::string m_strMenuImport;
    std::string m_strMenuOrderBy;
    std::string m_strMenuOrderTitle;
    std::string m_strMenuOrderViewingTime;
    std::string m_strMenuOrderSize;
    std::string m_strMenuOrderFormat;
    std::string m_strMenuOrderDuration;
    std::string m_strMenuCheckboxes;
    std::string m_strMenuCheckAll;
    std::string m_strMenuUncheckAll;
    std::string m_strMenuInvertChecks;
    std::string m_strMenuPlay;
    std::string m_strMenuConvert;
    std::string m_strMenuRename;
    std::string m_strMenuDelete;
    std::string m_strMenuExport;
    std::string m_strMenuCut;
    std::string m_strMenuFileInfo;
    std::string m_strMenuExternalPlayer;
    std::string m_strMenuSourcePage;

    // Tray menu
    std::string m_strTrayHide;
    std::string m_strTrayShow;
    std::string m_strTrayExit;

    // Library item confirmations and export
    std::string m_strConfirmDeleteOne;
    std::string m_strCannotDeleteAll;
    std::string m_strConfirmDeleteChecked;
    std::string m_strSelectExportFolder;
    std::string m_strRenameFailed;
    std::string m_strDeleteFailed;
    std::string m_strConvertRecordConflict;

    // Stream information dialog
    std::string m_strFileInfoTitle;
    std::string m_strVideoStreamSuffix;
    std::string m_strAudioStreamSuffix;
    std::string m_strStreamNumber;
    std::string m_strDurationSec;
    std::string m_strCodecName;
    std::string m_strCodecFullName;
    std::string m_strCodecProfile;
    std::string m_strWidth;
    std::string m_strHeight;
    std::string m_strPixelFormat;
    std::string m_strFrameRateFps;
    std::string m_strBitrateBps;
    std::string m_strCreationTime;
    std::string m_strLanguageLabel;
    std::string m_strSampleRateHz;
    std::string m_strChannelsLabel;

    // Settings dialog
    std::string m_strSettingsTitle;
    std::string m_strSettingsYoutubeGroup;
    std::string m_strSettingsYoutubeQuality;
    std::string m_strSettingsOtherSitesGroup;
    std::string m_strSettingsPlayerGroup;
    std::string m_strSettingsUsabilityGroup;
    std::string m_strSettingsDownloadHttp;
    std::string m_strSettingsDownloadRtmp;
    std::string m_strSettingsAccelerator;
    std::string m_strSettingsRepairVideos;
    std::string m_strSettingsNamingVideos;
    std::string m_strSettingsCutPreview;
    std::string m_strSettingsStretch;
    std::string m_strSettingsAmplifier;
    std::string m_strSettingsDragAndDrop;
    std::string m_strSettingsAutoOpenFolder;
    std::string m_strSettingsNoBalloons;
    std::string m_strSettingsNoConfirmations;
    std::string m_strSettingsRestoreWindow;
    std::string m_strSettingsNamingDepth;
    std::string m_strSettingsVolume;
    std::string m_strSettingsDefaults;
    std::string m_strSettingsCancel;
    std::string m_strSettingsSave;
    std::string m_strSettingsBestQuality;
    std::string m_strSettingsSaveFailed;

    // Converter
    std::string m_strConverterTitle;
    std::string m_strSelectOutputFormat;
    std::string m_strConversionParameters;
    std::string m_strOutputLocation;
    std::string m_strAutoOptimize;
    std::string m_strVideoCodec;
    std::string m_strVideoQuality;
    std::string m_strFrameRate;
    std::string m_strResolution;
    std::string m_strAudioCodec;
    std::string m_strAudioQuality;
    std::string m_strSampleRate;
    std::string m_strChannels;
    std::string m_strChange;
    std::string m_strOpenFolder;
    std::string m_strConvert;
    std::string m_strCutFileFrom;
    std::string m_strTo;
    std::string m_strEffect;
    std::string m_strFileExistsPrompt;
    std::string m_strOverwritePrompt;
    std::string m_strSkip;
    std::string m_strEffectBlackAndWhite;
    std::string m_strEffectCartoon;
    std::string m_strEffectChaos;
    std::string m_strEffectEqualize;
    std::string m_strEffectFlyingPics;
    std::string m_strEffectFunnel;
    std::string m_strEffectGhost;
    std::string m_strEffectGlow;
    std::string m_strEffectHistogram;
    std::string m_strEffectInvert;
    std::string m_strEffectNervous;
    std::string m_strEffectPixelize;
    std::string m_strEffectScanLines;
    std::string m_strEffectSobel;
    std::string m_strEffectVertigo;
    std::string m_strCategoryMobilePhones;
    std::string m_strCategoryVideoFiles;
    std::string m_strCategoryAudioFiles;
    std::string m_strCategoryOtherDevices;
    std::string m_strCategorySamsungPhones;
    std::string m_strCategorySamsungTablets;
    std::string m_strCategoryAndroidPhones;
    std::string m_strCategoryAndroidTablets;
    std::string m_strCategoryOldMobilePhones;
    std::string m_strCategoryCommonVideo;
    std::string m_strCategoryCommonAudio;
    std::string m_strSelectOutputFolder;

    // Cutter ("Stop" is also the audio recorder's button)
    std::string m_strCutFragmentFrom;
    std::string m_strPlayFragment;
    std::string m_strCutFragmentButton;
    std::string m_strCutterTitle;
    std::string m_strFragmentOf;
    std::string m_strStop;

    // Cutter messages
    std::string m_strCutNoFile;
    std::string m_strCutFailed;

    // Audio recorder
    std::string m_strAudioRecorderCaption;
    std::string m_strRecordFormatLabel;
    std::string m_strChooseDevice;
    std::string m_strStartRecording;
    std::string m_strDeviceListColumn;
    std::string m_strNoAudioDevices;
    std::string m_strSelectDevice;
    std::string m_strRecordingEnded;

    // Download by address
    std::string m_strDownloadByUrlCaption;
    std::string m_strDownloadByUrlPrompt;
    std::string m_strDownloadButton;
    std::string m_strDownloadByUrlError;

    // Support page: an address, not shown as text
    std::string m_strSupportPage;
};

// Number of members of UiTextTable.
inline constexpr std::size_t kUiTextCount = 172;

// Fills every member in member order: each first gets its Russian text and, when the language
// code is exactly "EN" (case-sensitive), its English text instead. Any other code leaves Russian.
void FillUiTextTable(UiTextTable& table, const std::string& language);

// The process-wide table, filled for "EN" on first use (thread-safe); never changed afterwards.
const UiTextTable& Texts();

// Every member with its name, in member order: lets tools and checks walk the table.
struct UiTextMember {
    const char* name;
    std::string UiTextTable::*member;
};
std::span<const UiTextMember> UiTextMembers();

}  // namespace vz
