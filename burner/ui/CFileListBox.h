// The burner's file list: a list box of our own that owns its items (files and folder trees),
// keeps them sorted by display name, and draws each with an icon and its name, 24 pixels high.
#pragma once

#include <wx/bitmap.h>
#include <wx/vlbox.h>

#include <map>
#include <memory>
#include <vector>

#include "burner/burn_items.h"

class CFileListBox : public wxVListBox {
  public:
    CFileListBox(wxWindow* parent, wxWindowID id);

    // Adds an item where its display name sorts it (ignoring case); returns its index.
    int AddItem(std::shared_ptr<vz::CBaseObject> item);
    void RemoveItem(int index);
    vz::CBaseObject* GetObject(int index) const;
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<std::shared_ptr<vz::CBaseObject>>& Items() const { return m_items; }

    // The name drawn for an item: the file name as a file manager shows it.
    static wxString DrawnName(const vz::CBaseObject& item);

  private:
    void OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const override;
    wxCoord OnMeasureItem(size_t n) const override;
    const wxBitmap& IconFor(const vz::CBaseObject& item) const;

    std::vector<std::shared_ptr<vz::CBaseObject>> m_items;
    mutable std::map<wxString, wxBitmap> m_icons;
};
