/*
 * Keeps a most-recently-used set of wxImageList slots that hold real pictures. Entry i of files_
 * is image-list slot i. held_ orders the held slots, most recent first, and held_at_ maps a slot
 * to its node in held_, so a slot can be moved or dropped without a search. Show and Picture load
 * slots through Hold and then trim with ReleaseBeyond.
 */
#include "library/ui/library_image_list.h"

#include <algorithm>

#include "library/ui/library_art.h"

namespace vz {

LibraryImageList::LibraryImageList(int size, int fallback_resource)
    : wxImageList(size, size, false, 0), size_(size), fallback_resource_(fallback_resource) {}

int LibraryImageList::AddFile(std::filesystem::path file) {
    files_.push_back(std::move(file));
    // Each slot starts as the fallback; Add's index matches files_ only while entries come in
    // through AddFile alone.
    return Add(Fallback());
}

const wxBitmap& LibraryImageList::Fallback() {
    // Read once, on first use, and kept for the list's lifetime.
    if (!fallback_.IsOk())
        fallback_ = wxBitmap(ImageOfExactSize(LoadResourceImage(fallback_resource_), size_, size_));
    return fallback_;
}

void LibraryImageList::Hold(int index) {
    if (const auto it = held_at_.find(index); it != held_at_.end()) {
        // splice moves the node without invalidating the iterator stored in held_at_.
        held_.splice(held_.begin(), held_, it->second);
        return;
    }
    const wxImage image = LoadImageQuietly(files_[static_cast<std::size_t>(index)]);
    Replace(index, image.IsOk() ? wxBitmap(ImageOfExactSize(image, size_, size_)) : Fallback());
    held_.push_front(index);
    held_at_[index] = held_.begin();
}

void LibraryImageList::ReleaseBeyond(std::size_t count) {
    while (held_.size() > count) {
        const int index = held_.back();
        held_.pop_back();
        held_at_.erase(index);
        // The released slot gets the shared fallback bitmap again, so its own bitmap is freed.
        Replace(index, Fallback());
    }
}

void LibraryImageList::Show(const std::vector<int>& indexes) {
    for (int index : indexes)
        if (index >= 0 && index < static_cast<int>(files_.size())) Hold(index);
    // 300 rows on screen give a capacity of 600; 40 rows keep it at 256. Picture then trims to the
    // same value.
    capacity_ = std::max(kHeldPictures, 2 * indexes.size());
    ReleaseBeyond(capacity_);
}

wxBitmap LibraryImageList::Picture(int index) {
    // An out-of-range index gives an invalid bitmap and holds nothing.
    if (index < 0 || index >= static_cast<int>(files_.size())) return wxBitmap();
    Hold(index);
    ReleaseBeyond(capacity_);
    return GetBitmap(index);
}

}  // namespace vz
