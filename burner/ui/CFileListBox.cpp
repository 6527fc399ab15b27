/*
 * Keeps its own vector of items, sorted by display name without regard to case, and tells the
 * virtual list box only how many rows there are. Each row is drawn on demand: OnDrawItem fetches
 * the row's object by index, picks a themed icon and draws the name, cut short with an ellipsis.
 * Icons are cached by theme icon name, so each kind of icon is looked up once. Adding or removing
 * items updates the row count first and then repaints.
 */
#include "burner/ui/CFileListBox.h"

#include <wx/artprov.h>
#include <wx/dc.h>
#include <wx/filename.h>
#include <wx/mimetype.h>
#include <wx/renderer.h>
#include <wx/settings.h>

#include <algorithm>

namespace {

wxString FromPath(const std::string& text) {
    // File names are bytes; show them as UTF-8, or in the file-name encoding when not UTF-8.
    wxString s = wxString::FromUTF8(text.c_str());
    // A failed UTF-8 conversion gives an empty string, so empty output from non-empty input means
    // the bytes are not UTF-8.
    if (s.empty() && !text.empty()) s = wxString(text.c_str(), *wxConvFileName);
    return s;
}

}  // namespace

CFileListBox::CFileListBox(wxWindow* parent, wxWindowID id)
    : wxVListBox(parent, id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE) {
    SetItemCount(0);
    SetBackgroundColour(*wxWHITE);
}

int CFileListBox::AddItem(std::shared_ptr<vz::CBaseObject> item) {
    const wxString name = FromPath(item->GetDisplayName());
    // Finds the first item that sorts strictly after the new name, so an equal name goes after the
    // ones already there. For example, adding "b" to "a", "C" gives index 1.
    auto at = std::find_if(m_items.begin(), m_items.end(), [&](const auto& other) {
        return name.CmpNoCase(FromPath(other->GetDisplayName())) < 0;
    });
    const int index = static_cast<int>(at - m_items.begin());
    const int selected = GetSelection();
    m_items.insert(at, std::move(item));
    SetItemCount(m_items.size());
    // Rows at or after the insertion point move down one, so the selection moves with them to keep
    // the same item selected. For example, if row 1 is selected and an item is inserted at 1, row
    // 2 becomes selected.
    if (selected != wxNOT_FOUND && selected >= index) SetSelection(selected + 1);
    Refresh();
    return index;
}

void CFileListBox::RemoveItem(int index) {
    // An index outside the list is ignored.
    if (index < 0 || index >= GetCount()) return;
    m_items.erase(m_items.begin() + index);
    // Removal clears the selection instead of moving it.
    SetSelection(wxNOT_FOUND);
    SetItemCount(m_items.size());
    Refresh();
}

vz::CBaseObject* CFileListBox::GetObject(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return m_items[index].get();
}

wxString CFileListBox::DrawnName(const vz::CBaseObject& item) {
    const std::string path = item.GetPath().string();
    // The root path is shown as "/" rather than through its display name.
    if (path == "/") return "/";
    return FromPath(item.GetDisplayName());
}

const wxBitmap& CFileListBox::IconFor(const vz::CBaseObject& item) const {
    // The theme's icon for the kind of file, as a file manager would pick it.
    wxString name = "folder";
    // Folders keep "folder". Files start as "text-x-generic" and become video, audio or image only
    // when the MIME type from their extension says so.
    if (!dynamic_cast<const vz::CDirObject*>(&item)) {
        name = "text-x-generic";
        const wxString ext = wxFileName(FromPath(item.GetPath().string())).GetExt();
        if (!ext.empty()) {
            std::unique_ptr<wxFileType> type(wxTheMimeTypesManager->GetFileTypeFromExtension(ext));
            wxString mime;
            if (type && type->GetMimeType(&mime)) {
                const wxString major = mime.BeforeFirst('/');
                if (major == "video" || major == "audio" || major == "image")
                    name = major + "-x-generic";
            }
        }
    }
    auto it = m_icons.find(name);
    if (it == m_icons.end()) {
        const wxSize size = FromDIP(wxSize(16, 16));
        wxBitmap icon = wxArtProvider::GetBitmap(name, wxART_LIST, size);
        // If the theme has no icon by that name, the stock folder or file icon is used, and that
        // result is cached under the same name.
        if (!icon.IsOk()) {
            icon = wxArtProvider::GetBitmap(name == "folder" ? wxART_FOLDER : wxART_NORMAL_FILE,
                                            wxART_LIST, size);
        }
        it = m_icons.emplace(name, icon).first;
    }
    return it->second;
}

void CFileListBox::OnDrawItem(wxDC& dc, const wxRect& rect, size_t n) const {
    const vz::CBaseObject* item = GetObject(static_cast<int>(n));
    if (!item) return;
    const bool selected = IsSelected(n);
    // The list draws the selection background itself; the text follows it.
    const wxColour text = selected ? wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT)
                                   : wxSystemSettings::GetColour(wxSYS_COLOUR_LISTBOXTEXT);
    // The focus rectangle is drawn only on the current row, and only while the list has focus.
    if (IsCurrent(n) && HasFocus()) {
        wxRendererNative::Get().DrawFocusRect(const_cast<CFileListBox*>(this), dc, rect, 0);
    }
    const wxBitmap& icon = IconFor(*item);
    const int pad = FromDIP(4);
    if (icon.IsOk())
        dc.DrawBitmap(icon, rect.x + pad, rect.y + (rect.height - icon.GetHeight()) / 2, true);

    wxRect text_rect = rect;
    // The text starts 24 DIP in, leaving room for the 16-pixel icon and its padding.
    text_rect.x += FromDIP(24);
    text_rect.width -= FromDIP(24) + pad;
    // The DC is shared by every row, so its text colour and background mode are restored
    // afterwards.
    const wxColour old_text = dc.GetTextForeground();
    const int old_mode = dc.GetBackgroundMode();
    dc.SetTextForeground(text);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    const wxString name =
        wxControl::Ellipsize(DrawnName(*item), dc, wxELLIPSIZE_END, text_rect.width);
    dc.DrawLabel(name, text_rect, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    dc.SetBackgroundMode(old_mode);
    dc.SetTextForeground(old_text);
}

// Every row has the same fixed height.
wxCoord CFileListBox::OnMeasureItem(size_t) const { return FromDIP(24); }
