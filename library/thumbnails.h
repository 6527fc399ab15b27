// The pictures of one library file, made by ffmpeg from one of its frames, and its playlist
// entry: "160x90/<base>.jpg" (the playlist strip's thumbnail) and "Screens/<base>.bmp" (a square
// frame the icons are scaled from), under the program folder g_strProgramFolder, and a "photo" in
// "<program folder>/videos.xml".
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace vz {

// The playlist file: g_strProgramFolder + "videos.xml" (the program's current folder).
std::filesystem::path PlaylistFilePath();

// Makes the thumbnail; when it came into being puts the file's entry in front of the playlist
// and reloads the strip; then makes the cropped frame (crop=in_h, or crop=in_w:in_w for a portrait
// picture). The duration is the library's text ("00:08:00.00" or "n/a"); it decides where the
// frame is taken. Runs outside programs and waits for them: call it on a worker thread.
void MakeThumbnails(const std::filesystem::path& media, std::string_view base,
                    std::string_view duration);

// Every picture of a file from one ffmpeg run (MakeLibraryPictures): the thumbnail, the cropped
// frame (as MakeThumbnails crops it), the large icon and the small one, both from the cropped
// frame, or the small one scaled from small_source when given. No playlist entry: see
// PutInPlaylist. True when the thumbnail exists afterwards. Runs outside programs and waits for
// them: call it on a worker thread.
bool MakeFilePictures(const std::filesystem::path& media, std::string_view base,
                      std::string_view duration, const std::filesystem::path* small_source);

// Puts the file's entry in front of the playlist and reloads the strip, as MakeThumbnails does
// once the thumbnail came into being. A playlist that does not load starts again from the
// library's files with thumbnails, leaving out those for which later(file) is true (files whose
// pictures are being made for entries still to come).
void PutInPlaylist(const std::filesystem::path& media, std::string_view base,
                   std::string_view duration,
                   const std::function<bool(const std::filesystem::path&)>& later = {});

// Removes the file's thumbnail and both icons, and every playlist entry whose image is named by
// the file's base name exactly. Pictures that cannot be removed are left; the others still go.
// Does not reload the strip: callers call ReloadScroller next. Any thread.
void DeleteVideoThumbnails(const std::filesystem::path& media);
// The same for several files, with one rewrite of the playlist for all of them.
void DeleteVideoThumbnails(const std::vector<std::filesystem::path>& media);

// Makes the playlist strip read "videos.xml" again. Any thread: the reload runs on the main
// thread through the hook the window side installed; reloads asked for while one is pending
// are served by that one.
void ReloadScroller();
// Installs the strip's reload (main thread); an empty function removes it.
void SetScrollerReloadHook(std::function<void()> reload);

}  // namespace vz
