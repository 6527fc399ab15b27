/*
 * Fills the program's interface texts from one constant table, each row pairing a UiTextTable
 * string member with its Russian and English text. FillUiTextTable walks the rows and writes each
 * text through its pointer to member. Texts() builds one English table on first use and hands out
 * that same object afterwards. UiTextMembers() exposes each member's name and pointer in row
 * order, so other code can reach every field without naming it. The static_asserts tie the row
 * count to kUiTextCount and to the struct's size, so a member added without a row stops the build.
 */
#include "common/texts/ui_texts.h"

#include <array>

namespace vz {
namespace {

// One row of kEntries. It holds only pointers, so the whole array can be constexpr and needs no
// construction at run time; the row order is also the order UiTextMembers reports.
struct Entry {
    // The member's own spelling, made by stringizing in VZ_TEXT, so it cannot drift from the
    // member; it points at a string literal that lives for the whole program.
    const char* name;
    // Pointer to the std::string member: table.*member reaches that field in whichever UiTextTable
    // it is applied to, so one row serves every table object.
    std::string UiTextTable::*member;
    // Used for every language other than exactly "EN", including "en" and the empty string.
    const char* russian;
    // Written only when the language is exactly "EN", over the Russian text already stored.
    const char* english;
};

// Builds one Entry: #member turns the member name into the row's name, and &UiTextTable::member
// takes that member's address. For example, VZ_TEXT(m_strSkip, ru, en) gives the name "m_strSkip"
// together with a pointer to that same field. A misspelt member fails to compile instead of
// producing a row with a wrong name. The macro is undefined right after the table, so it reaches
// no later code in this file.
#define VZ_TEXT(member, ru, en) \
    Entry { #member, &UiTextTable::member, ru, en }

// Member order; each row: member, Russian, English.
constexpr std::array kEntries = {
    // Application-wide: caption, tray tip, agent of page fetches, default media title
    VZ_TEXT(m_strAppTitle, "Vezudidirez - программа для записи и конвертирования",
            "Vezudidirez - program to Record & Convert"),
    VZ_TEXT(m_strUnnamedMedia, "Безымянный медиафайл", "Unnamed media file"),
    // Downloads and the download-queue list
    VZ_TEXT(m_strDownloadingSuffix, "..Загрузка", "..Downloading"),
    VZ_TEXT(m_strTimeout, "Тайм-аут", "Timeout"),
    VZ_TEXT(m_strDiskFull, "Диск заполнен", "Disk full"),
    VZ_TEXT(m_strRepairFailed, "Медиафайл не удалось восстановить, он сохранён как был скачан: ",
            "The media file could not be repaired; it is kept as downloaded: "),
    VZ_TEXT(m_strCopyrightNotice,
            "Видео, которое вы сейчас смотрите, защищено авторским правом! Скачивать его "
            "незаконно, но вы можете записать его с экрана!",
            "The video you see now - is copyrighted! It is not legal to download it, but you can "
            "record it from screen!"),
    VZ_TEXT(m_strDetectedMediaFile, "Обнаружен медиафайл", "Detected media file"),
    VZ_TEXT(m_strAudioTrack, "Звуковая дорожка", "Audio Track"),
    VZ_TEXT(m_strColumnCancelHint, "Щёлкните, чтобы отменить/остановить загрузку",
            "Click to cancel/stop download"),
    VZ_TEXT(m_strColumnProgress, "Прогресс", "Progress"),
    VZ_TEXT(m_strCancelDownload, "Отменить/остановить загрузку", "Cancel/Stop downloading"),
    // Imported recordings and the texts that follow a percentage in the caption
    VZ_TEXT(m_strAudioRecordPrefix, "Аудиозапись ", "Audio Record "),
    VZ_TEXT(m_strVideoRecordPrefix, "Видеозапись ", "Video Record "),
    VZ_TEXT(m_strImportingAudioRecord, "Импорт аудиозаписи...", "Importing of Audio Record..."),
    VZ_TEXT(m_strImportingVideoRecord, "Импорт видеозаписи...", "Importing of Video Record..."),
    VZ_TEXT(m_strProcessingSuffix, "..Обработка ", "..Processing "),
    VZ_TEXT(m_strConvertingSuffix, "..Конвертирование ", "..Converting "),
    VZ_TEXT(m_strCuttingSuffix, "..Вырезание: ", "..Cutting: "),
    VZ_TEXT(m_strRecordImportFailed, "Запись не удалось импортировать, она осталась здесь: ",
            "The recording could not be imported; it stays here: "),
    // Media list column headers
    VZ_TEXT(m_strColumnTitle, "Список медиафайлов", "List of media files"),
    VZ_TEXT(m_strColumnDate, "Дата/Время", "Date/Time"),
    VZ_TEXT(m_strColumnSize, "Размер", "Size"),
    VZ_TEXT(m_strColumnFormat, "Формат", "Format"),
    VZ_TEXT(m_strColumnDuration, "Длительность", "Duration"),
    VZ_TEXT(m_strColumnResolution, "Разрешение", "Resolution"),
    // Media list menus ("\t" separates the accelerator column)
    VZ_TEXT(m_strMenuDownloadByUrl, "Скачать видео с веб-страницы", "Download video from webpage"),
    VZ_TEXT(m_strMenuRecordVideo, "Записать видео с экрана", "Record video from screen"),
    VZ_TEXT(m_strMenuRecordSound, "Записать звук с динамиков", "Record sound from speakers"),
    VZ_TEXT(m_strMenuImport, "Импорт медиафайлов", "Import Media"),
    VZ_TEXT(m_strMenuOrderBy, "Упорядочить файлы по...", "Order files by..."),
    VZ_TEXT(m_strMenuOrderTitle, "Названию", "Title"),
    VZ_TEXT(m_strMenuOrderViewingTime, "Времени просмотра", "Viewing time"),
    VZ_TEXT(m_strMenuOrderSize, "Размеру", "Size"),
    VZ_TEXT(m_strMenuOrderFormat, "Формату", "Format"),
    VZ_TEXT(m_strMenuOrderDuration, "Длительности", "Duration"),
    VZ_TEXT(m_strMenuCheckboxes, "Флажки", "Checkboxes"),
    VZ_TEXT(m_strMenuCheckAll, "Отметить все файлы", "Check all files"),
    VZ_TEXT(m_strMenuUncheckAll, "Снять отметку со всех файлов", "Uncheck all files"),
    VZ_TEXT(m_strMenuInvertChecks, "Инвертировать отметки", "Invert checkboxes"),
    VZ_TEXT(m_strMenuPlay, "Воспроизвести\tДвойной щелчок", "Play\tDblClick"),
    VZ_TEXT(m_strMenuConvert, "Конвертировать\tF4", "Convert\tF4"),
    VZ_TEXT(m_strMenuRename, "Переименовать\tF2", "Rename\tF2"),
    VZ_TEXT(m_strMenuDelete, "Удалить\tDel", "Delete\tDel"),
    VZ_TEXT(m_strMenuExport, "Экспорт\tF5", "Export\tF5"),
    VZ_TEXT(m_strMenuCut, "Вырезать фрагмент", "Cut fragment"),
    VZ_TEXT(m_strMenuFileInfo, "Показать информацию о файле", "Show information about file"),
    VZ_TEXT(m_strMenuExternalPlayer, "Воспроизвести во внешнем плеере", "Play in external player"),
    VZ_TEXT(m_strMenuSourcePage, "Перейти на страницу источника", "Visit source page"),
    // Tray menu
    VZ_TEXT(m_strTrayHide, "Свернуть в трей", "Hide to tray"),
    VZ_TEXT(m_strTrayShow, "Показать ", "Show "),
    VZ_TEXT(m_strTrayExit, "Выход", "Exit"),
    // Library item confirmations and export
    VZ_TEXT(m_strConfirmDeleteOne, "Вы уверены, что хотите удалить этот медиафайл?",
            "Are you sure you want to delete this media file?"),
    VZ_TEXT(m_strCannotDeleteAll,
            "Нельзя удалить все файлы. В программе должен остаться хотя бы один файл!",
            "You can not delete all the files. At least one file must remain in the program!"),
    VZ_TEXT(m_strConfirmDeleteChecked, "Вы уверены, что хотите удалить выбранные медиафайлы?",
            "Are you sure you want to delete the selected media files?"),
    VZ_TEXT(m_strSelectExportFolder, "Выберите папку для экспорта", "Select a folder to export"),
    VZ_TEXT(m_strRenameFailed,
            "Новое название не удалось сохранить: этот медиафайл нельзя изменить.",
            "The new title could not be saved: this media file cannot be changed."),
    VZ_TEXT(m_strDeleteFailed,
            "Медиафайл не удалось удалить: его папку или сам файл нельзя изменить.",
            "The media file could not be deleted: its folder or the file cannot be changed."),
    VZ_TEXT(m_strConvertRecordConflict, "Нельзя одновременно конвертировать и записывать!",
            "You can not convert and record at the same time!"),
    // Stream information dialog
    VZ_TEXT(m_strFileInfoTitle, "Информация о файле", "File information"),
    VZ_TEXT(m_strVideoStreamSuffix, " (видеопоток)", " (video stream)"),
    VZ_TEXT(m_strAudioStreamSuffix, " (аудиопоток)", " (audio stream)"),
    VZ_TEXT(m_strStreamNumber, "Поток №", "Stream #"),
    VZ_TEXT(m_strDurationSec, "Длительность, с: ", "Duration, sec: "),
    VZ_TEXT(m_strCodecName, "Имя кодека: ", "Codec name: "),
    VZ_TEXT(m_strCodecFullName, "Полное имя кодека: ", "Codec full name: "),
    VZ_TEXT(m_strCodecProfile, "Профиль кодека: ", "Codec profile: "),
    VZ_TEXT(m_strWidth, "Ширина: ", "Width: "),
    VZ_TEXT(m_strHeight, "Высота: ", "Height: "),
    VZ_TEXT(m_strPixelFormat, "Формат пикселей: ", "Pixel format: "),
    VZ_TEXT(m_strFrameRateFps, "Частота кадров, кадр/с: ", "Frame rate, fps: "),
    VZ_TEXT(m_strBitrateBps, "Битрейт, бит/с: ", "Bitrate, bps: "),
    VZ_TEXT(m_strCreationTime, "Время создания: ", "Creation time: "),
    VZ_TEXT(m_strLanguageLabel, "Язык: ", "Language: "),
    VZ_TEXT(m_strSampleRateHz, "Частота дискретизации, Гц: ", "Sample rate, Hz: "),
    VZ_TEXT(m_strChannelsLabel, "Каналы: ", "Channels: "),
    // Settings dialog
    VZ_TEXT(m_strSettingsTitle, "Настройки программы", "Program settings"),
    VZ_TEXT(m_strSettingsYoutubeGroup, "Настройки для YouTube", "Settings for YouTube"),
    VZ_TEXT(m_strSettingsYoutubeQuality,
            "Выберите минимальное качество YouTube:", "Choose minimum YouTube quality:"),
    VZ_TEXT(m_strSettingsOtherSitesGroup, "Настройки для других сайтов",
            "Settings for other websites"),
    VZ_TEXT(m_strSettingsPlayerGroup, "Настройки плеера", "Player settings"),
    VZ_TEXT(m_strSettingsUsabilityGroup, "Настройки удобства", "Usability settings"),
    VZ_TEXT(m_strSettingsDownloadHttp, "Скачивать видео- и аудиофайлы с этими расширениями:",
            "Download video and audio files that have these extensions:"),
    VZ_TEXT(m_strSettingsDownloadRtmp, "Скачивать RTMP-видео (прямые трансляции)",
            "Download RTMP-videos (live streams)"),
    VZ_TEXT(m_strSettingsAccelerator, "Ускорять загрузку видео", "Accelerate downloading of video"),
    VZ_TEXT(m_strSettingsRepairVideos, "Восстанавливать повреждённые медиафайлы",
            "Repair damaged media files"),
    VZ_TEXT(m_strSettingsNamingVideos, "Подбирать подходящие имена файлов",
            "Search for suitable filenames"),
    VZ_TEXT(m_strSettingsCutPreview, "Показывать вырезаемый фрагмент в плеере",
            "Use the player to preview cutting"),
    VZ_TEXT(m_strSettingsStretch, "Растягивать всё видео до формата 16:9",
            "Stretch all video to 16:9 format"),
    VZ_TEXT(m_strSettingsAmplifier, "Разрешить усилитель звука",
            "Allow to use the audio amplifier"),
    VZ_TEXT(m_strSettingsDragAndDrop,
            "Включить перетаскивание для быстрого импорта/экспорта видео без конвертирования",
            "Enable Drag and Drop for quick import/export videos without converting"),
    VZ_TEXT(m_strSettingsAutoOpenFolder,
            "Открывать папку с результатом по окончании конвертирования",
            "Open the output folder at the end of convertation process"),
    VZ_TEXT(m_strSettingsNoBalloons, "Отключить всплывающие уведомления в области уведомлений",
            "Disable the system tray notification bubbles"),
    VZ_TEXT(m_strSettingsNoConfirmations, "Отключить диалоги подтверждения",
            "Disable confirmation dialogs"),
    VZ_TEXT(m_strSettingsRestoreWindow, "Восстанавливать положение окна",
            "Restore window position"),
    VZ_TEXT(m_strSettingsNamingDepth,
            "Глубина анализа при именовании: ", "Depth analysis when naming: "),
    VZ_TEXT(m_strSettingsVolume, "Громкость по умолчанию: ", "Default volume: "),
    VZ_TEXT(m_strSettingsDefaults, "Восстановить умолчания", "Restore defaults"),
    VZ_TEXT(m_strSettingsCancel, "Отмена", "Cancel"),
    VZ_TEXT(m_strSettingsSave, "Сохранить и закрыть", "Save and Close"),
    VZ_TEXT(m_strSettingsBestQuality, "Лучшее доступное", "Best available"),
    VZ_TEXT(m_strSettingsSaveFailed,
            "Настройки не удалось сохранить. Освободите место на диске или проверьте права на "
            "этот файл и сохраните ещё раз: ",
            "The settings could not be saved. Free some space on the disk or check the "
            "permissions of this file, then save again: "),
    // Converter
    VZ_TEXT(m_strConverterTitle, "Конвертирование медиафайлов", "Converting of media files"),
    VZ_TEXT(m_strSelectOutputFormat, "Выберите выходной формат", "Select the output format"),
    VZ_TEXT(m_strConversionParameters, "Параметры конвертирования", "Сonversion parameters"),
    VZ_TEXT(m_strOutputLocation, "Расположение выходных файлов", "Location of output files"),
    VZ_TEXT(m_strAutoOptimize, "Автоподбор параметров", "Auto optimization of parameters"),
    VZ_TEXT(m_strVideoCodec, "Видеокодек:", "Video Codec:"),
    VZ_TEXT(m_strVideoQuality, "Качество видео:", "Quality of Video:"),
    VZ_TEXT(m_strFrameRate, "Частота кадров:", "Frame Rate:"),
    VZ_TEXT(m_strResolution, "Разрешение:", "Resolution:"),
    VZ_TEXT(m_strAudioCodec, "Аудиокодек:", "Audio Codec:"),
    VZ_TEXT(m_strAudioQuality, "Качество звука:", "Quality of Audio:"),
    VZ_TEXT(m_strSampleRate, "Частота дискретизации:", "Sample Rate:"),
    VZ_TEXT(m_strChannels, "Каналы:", "Channels:"),
    VZ_TEXT(m_strChange, "Изменить...", "Change..."),
    VZ_TEXT(m_strOpenFolder, "Открыть папку", "Open Folder"),
    VZ_TEXT(m_strConvert, "Конвертировать", "Convert"),
    VZ_TEXT(m_strCutFileFrom, " Вырезать из файла с", " Cut file from"),
    VZ_TEXT(m_strTo, "по", "to"),
    VZ_TEXT(m_strEffect, " Эффект:", " Effect:"),
    VZ_TEXT(m_strFileExistsPrompt, "В текущей папке уже есть файл с именем: ",
            "Current folder already contains a file named: "),
    VZ_TEXT(m_strOverwritePrompt, "Перезаписать этот файл?", "Overwrite this file?"),
    VZ_TEXT(m_strSkip, "Пропустить", "Skip"),
    VZ_TEXT(m_strEffectBlackAndWhite, "Чёрно-белое", "Black and white"),
    VZ_TEXT(m_strEffectCartoon, "Мультфильм", "Cartoon"),
    VZ_TEXT(m_strEffectChaos, "Хаос", "Chaos"),
    VZ_TEXT(m_strEffectEqualize, "Выравнивание", "Equalize"),
    VZ_TEXT(m_strEffectFlyingPics, "Летающие картинки", "Flying pics"),
    VZ_TEXT(m_strEffectFunnel, "Воронка", "Funnel"),
    VZ_TEXT(m_strEffectGhost, "Призрак", "Ghost"),
    VZ_TEXT(m_strEffectGlow, "Свечение", "Glow"),
    VZ_TEXT(m_strEffectHistogram, "Гистограмма", "Histogram"),
    VZ_TEXT(m_strEffectInvert, "Негатив", "Invert"),
    VZ_TEXT(m_strEffectNervous, "Дрожание", "Nervous"),
    VZ_TEXT(m_strEffectPixelize, "Пикселизация", "Pixelize"),
    VZ_TEXT(m_strEffectScanLines, "Строки развёртки", "Scan lines"),
    VZ_TEXT(m_strEffectSobel, "Собель", "Sobel"),
    VZ_TEXT(m_strEffectVertigo, "Головокружение", "Vertigo"),
    VZ_TEXT(m_strCategoryMobilePhones, "Мобильные телефоны", "Mobile Phones"),
    VZ_TEXT(m_strCategoryVideoFiles, "Видеофайлы", "Video Files"),
    VZ_TEXT(m_strCategoryAudioFiles, "Аудиофайлы", "Audio Files"),
    VZ_TEXT(m_strCategoryOtherDevices, "Другие устройства", "Other Devices"),
    VZ_TEXT(m_strCategorySamsungPhones, "Телефоны Samsung", "Samsung Phones"),
    VZ_TEXT(m_strCategorySamsungTablets, "Планшеты Samsung", "Samsung Tablets"),
    VZ_TEXT(m_strCategoryAndroidPhones, "Телефоны Android", "Android Phones"),
    VZ_TEXT(m_strCategoryAndroidTablets, "Планшеты Android", "Android Tablets"),
    VZ_TEXT(m_strCategoryOldMobilePhones, "Старые мобильные телефоны", "Old Mobile Phones"),
    VZ_TEXT(m_strCategoryCommonVideo, "Распространённые видеоформаты", "Common Video Formats"),
    VZ_TEXT(m_strCategoryCommonAudio, "Распространённые аудиоформаты", "Common Audio Formats"),
    VZ_TEXT(m_strSelectOutputFolder, "Выберите папку для конвертированных файлов",
            "Select a folder for converted files"),
    // Cutter ("Stop" is also the audio recorder's button)
    VZ_TEXT(m_strCutFragmentFrom, "Вырезать фрагмент из ", "Cut fragment from "),
    VZ_TEXT(m_strPlayFragment, "Воспроизвести фрагмент", "Play fragment"),
    VZ_TEXT(m_strCutFragmentButton, "Вырезать фрагмент", "Cut fragment"),
    VZ_TEXT(m_strCutterTitle, "Вырезание фрагмента без конвертирования",
            "File cutting without conversion"),
    VZ_TEXT(m_strFragmentOf, "Фрагмент ", "Fragment of "),
    VZ_TEXT(m_strStop, "Стоп", "Stop"),
    // Cutter messages
    VZ_TEXT(m_strCutNoFile, "Выберите файл в списке.", "Select a file in the list first."),
    VZ_TEXT(m_strCutFailed, "Не удалось вырезать фрагмент.", "The fragment could not be cut."),
    // Audio recorder
    VZ_TEXT(m_strAudioRecorderCaption, "Запись звука", "Recording of sound"),
    VZ_TEXT(m_strRecordFormatLabel, "Формат файла записи:", "Recording file format:"),
    VZ_TEXT(m_strChooseDevice, "Выберите устройство", "Choose the device"),
    VZ_TEXT(m_strStartRecording, "Начать запись", "Start recording"),
    VZ_TEXT(m_strDeviceListColumn, "Список доступных устройств", "List of available devices"),
    VZ_TEXT(m_strNoAudioDevices, "Нет устройств для записи звука!",
            "No devices for audio recording!"),
    VZ_TEXT(m_strSelectDevice, "Пожалуйста, выберите в списке хотя бы одно устройство!",
            "Please select at least one device from the list!"),
    VZ_TEXT(m_strRecordingEnded, "Запись остановилась: ", "The recording has stopped: "),
    // Download by address
    VZ_TEXT(m_strDownloadByUrlCaption, "Загрузка видео", "Downloading of video"),
    VZ_TEXT(m_strDownloadByUrlPrompt,
            "Адрес видео URL (скопируйте адрес видео из адресной строки браузера)",
            "Video Adress URL (please copy the video adress from browser`s adress bar)"),
    VZ_TEXT(m_strDownloadButton, "Скачать", "Download"),
    VZ_TEXT(m_strDownloadByUrlError, "Ошибка загрузки! Пожалуйста, проверьте URL...",
            "Error of downloading! Please, check URL..."),
    // Support page: an address, not shown as text
    VZ_TEXT(m_strSupportPage, "https://vezudidirez.example/support",
            "https://vezudidirez.example/support"),
};

#undef VZ_TEXT

// kUiTextCount sizes the arrays built below; if rows and count disagree, the build stops here,
// before MakeMembers could leave slots unset or index past the end.
static_assert(kEntries.size() == kUiTextCount);
// Every member of the table has a row: the struct holds nothing but these strings.
static_assert(sizeof(UiTextTable) == kUiTextCount * sizeof(std::string));

// Copies each row's name and pointer, without the texts, into an array in row order, so index i of
// UiTextMembers always describes row i of kEntries.
std::array<UiTextMember, kUiTextCount> MakeMembers() {
    // The array starts value-initialized; the static_assert above guarantees the loop then writes
    // every slot.
    std::array<UiTextMember, kUiTextCount> members{};
    // The bound is kEntries.size(), which the static_assert fixes at kUiTextCount, so each slot of
    // members is written exactly once.
    for (std::size_t i = 0; i < kEntries.size(); ++i)
        members[i] = {kEntries[i].name, kEntries[i].member};
    // Returned by value; the caller's static keeps the only copy.
    return members;
}

}  // namespace

// Overwrites every member of table, so no text from an earlier fill survives. Each row first
// stores its Russian text, and when language equals "EN" exactly (case-sensitive, no trimming),
// the English text replaces it. Any other value, such as "en", "RU" or "", gives the Russian set.
// The call can be repeated on the same table to switch language.
void FillUiTextTable(UiTextTable& table, const std::string& language) {
    // Decided once before the loop, so every row uses the same language.
    const bool english = language == "EN";
    // Rows are visited in kEntries order; the order matters only for UiTextMembers, not for the
    // values written.
    for (const Entry& e : kEntries) {
        // Assigning a const char* copies the literal's characters into the member string, so the
        // table owns its texts rather than pointing into kEntries.
        table.*e.member = e.russian;
        // For English, the Russian text written above is replaced, so every member ends with
        // exactly one language's text.
        if (english) table.*e.member = e.english;
    }
}

// Returns one shared English table, built on first call. The language makes that initialization
// run once even when several threads call together, and later calls return the same object with no
// locking. The reference stays valid for the rest of the program, and the const object cannot be
// changed through it.
const UiTextTable& Texts() {
    static const UiTextTable table = [] {
        // Starts with empty strings, and the fill writes each of them.
        UiTextTable t;
        // Always "EN": Texts() never returns the Russian set.
        FillUiTextTable(t, "EN");
        // Returned by value into the static, which from then on owns the strings.
        return t;
    }();
    // Every call returns the same object, so a reference kept from one call refers to the same
    // table as the next.
    return table;
}

// Exposes every member's name and pointer, built once by MakeMembers on first call with the same
// thread-safe static initialization as Texts(). The span views a static array, so it stays valid
// for the program's life and always holds kUiTextCount entries in row order. A caller can pair it
// with Texts() to read any text by name: the entry named "m_strTimeout", applied to Texts(), gives
// that member's text.
std::span<const UiTextMember> UiTextMembers() {
    // MakeMembers runs at most once; kEntries is constexpr, so its names and pointers are ready
    // before any call.
    static const std::array<UiTextMember, kUiTextCount> members = MakeMembers();
    // Converts the whole array to a span without copying it.
    return members;
}

}  // namespace vz
