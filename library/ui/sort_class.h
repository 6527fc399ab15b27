// CSortClass: one sort of the media list by one column, with the list's own item sort. Made for
// a list and a column, it reads every row's text in that column, keyed by the row's item data
// (the rows keep their item data; the keys live here for the length of the sort). Main thread
// only, one sort at a time, and no row may be added while it lives.
#pragma once

#include <wx/listctrl.h>

#include <functional>
#include <string>
#include <unordered_map>

#include "library/library_sort.h"

namespace vz {

class CSortClass {
  public:
    // text(row) gives the row's text in the sort column (the view's cell, in any view mode).
    CSortClass(wxListCtrl* list, const std::function<std::string(long row)>& text);
    CSortClass(const CSortClass&) = delete;
    CSortClass& operator=(const CSortClass&) = delete;

    // Sorts by the type (library_sort.h), ascending or descending.
    void Sort(bool ascending, int type);

    // The list's comparison callback; data is the CSortClass that runs the sort.
    static int wxCALLBACK Compare(wxIntPtr first, wxIntPtr second, wxIntPtr data);

  private:
    wxListCtrl* list_;
    std::unordered_map<wxUIntPtr, std::string> texts_;
    std::unordered_map<wxUIntPtr, SortKey> keys_;
    int parameter_ = 0;
};

}  // namespace vz
