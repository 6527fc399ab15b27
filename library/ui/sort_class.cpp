/*
 * Sorts a list control's rows by one column: the constructor stores each row's text keyed by its
 * item data, Sort turns the texts into keys and runs the control's sort, and Compare looks both
 * rows' keys up by the item data it is given.
 */
#include "library/ui/sort_class.h"

namespace vz {

CSortClass::CSortClass(wxListCtrl* list, const std::function<std::string(long row)>& text)
    : list_(list) {
    const long count = list_->GetItemCount();
    texts_.reserve(count);
    // Keyed by item data, not row index, because the control reorders rows during SortItems; rows
    // that share item data keep only the last row's text.
    for (long i = 0; i < count; ++i) texts_[list_->GetItemData(i)] = text(i);
}

void CSortClass::Sort(bool ascending, int type) {
    // Descending is passed on as the negated type.
    parameter_ = ascending ? type : -type;
    // Each text is read once for the type, not at every comparison.
    keys_.clear();
    keys_.reserve(texts_.size());
    for (const auto& [id, text] : texts_) keys_.emplace(id, MakeSortKey(text, type));
    if (list_->GetItemCount() > 1) list_->SortItems(&CSortClass::Compare, wxIntPtr(this));
}

int wxCALLBACK CSortClass::Compare(wxIntPtr first, wxIntPtr second, wxIntPtr data) {
    const auto* self = reinterpret_cast<const CSortClass*>(data);
    const auto a = self->keys_.find(static_cast<wxUIntPtr>(first));
    const auto b = self->keys_.find(static_cast<wxUIntPtr>(second));
    static const SortKey kNone;
    // A row with no key compares as a default SortKey.
    return CompareSortKeys(a == self->keys_.end() ? kNone : a->second,
                           b == self->keys_.end() ? kNone : b->second, self->parameter_);
}

}  // namespace vz
