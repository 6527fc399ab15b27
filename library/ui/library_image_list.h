// An image list for the media list that reads its pictures only for the rows on screen: an entry
// is the picture file's name, and only the pictures shown lately are held, so that a library of
// thousands of files does not keep two bitmaps per file. Entries not shown, and pictures that
// cannot be read, hold the list's default picture: one bitmap that they all share.
//
// The list control takes its pictures straight from the image list when it draws, so the view
// calls Show() with the rows' entries before the list paints. Main thread only.
#pragma once

#include <wx/bitmap.h>
#include <wx/imaglist.h>

#include <filesystem>
#include <list>
#include <unordered_map>
#include <vector>

namespace vz {

class LibraryImageList : public wxImageList {
  public:
    // Pictures of size x size; fallback_resource: the numbered default picture (library_art.h).
    LibraryImageList(int size, int fallback_resource);

    // Appends an entry for the picture file; returns its index.
    int AddFile(std::filesystem::path file);
    // Reads the pictures of these entries where they are not held yet, so that the list draws
    // them; the pictures shown longest ago beyond the ones held go back to the default picture.
    void Show(const std::vector<int>& indexes);
    // The entry's picture at the list's size, read now when it is not held.
    wxBitmap Picture(int index);
    // How many read pictures are held now.
    std::size_t HeldPictures() const { return held_.size(); }

    // How many read pictures are held at least (more when more rows are on screen at once).
    static constexpr std::size_t kHeldPictures = 256;

  private:
    const wxBitmap& Fallback();
    // Moves the entry to the front of the held ones, reading its picture when it is not held.
    void Hold(int index);
    void ReleaseBeyond(std::size_t count);

    int size_;
    int fallback_resource_;
    wxBitmap fallback_;
    std::vector<std::filesystem::path> files_;
    std::size_t capacity_ = kHeldPictures;  // twice the rows on screen at the last paint, or more
    std::list<int> held_;                   // shown most recently first
    std::unordered_map<int, std::list<int>::iterator> held_at_;
};

}  // namespace vz
