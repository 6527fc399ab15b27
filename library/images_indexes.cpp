/*
 * A table of image indexes behind one mutex: Append records every entry in order in entries_ and
 * keeps only the first index for each name in first_index_. Lookups use the map; Snapshot copies
 * the vector.
 */
#include "library/images_indexes.h"

namespace vz {

void ImagesIndexesTable::Append(int index, std::string name) {
    std::lock_guard lock(mutex_);
    // emplace does not overwrite, so Append(3, "a") then Append(7, "a") leaves FindImageIndex("a")
    // at 3, while both appear in the snapshot.
    first_index_.emplace(name, index);  // keeps the first entry of a name
    entries_.push_back({index, std::move(name)});
}

int ImagesIndexesTable::FindImageIndex(std::string_view base) const {
    std::lock_guard lock(mutex_);
    const auto it = first_index_.find(std::string(base));
    return it == first_index_.end() ? -1 : it->second;
}

std::vector<ImagesIndexes> ImagesIndexesTable::Snapshot() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

void ImagesIndexesTable::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
    first_index_.clear();
}

ImagesIndexesTable& ImagesIndexesArr() {
    static ImagesIndexesTable table;
    return table;
}

int FindImageIndex(std::string_view base) { return ImagesIndexesArr().FindImageIndex(base); }

}  // namespace vz
