/*
 * Builds the modal file information dialog: a tree control filled from ReadStreamInfo's nodes,
 * with the file as the root, one child per stream and one grandchild per property, the root and
 * every stream node expanded. Esc ends the dialog, or hides it when it was not shown modally.
 */
#include "library/ui/page1.h"

#include <wx/sizer.h>

#include "common/texts/ui_texts.h"
#include "common/ui/wx_text.h"
#include "library/stream_info.h"

namespace vz {

page1::page1(wxWindow* parent, const std::string& title, const std::string& format,
             const std::filesystem::path& path)
    : wxDialog(parent, wxID_ANY, Wx(Texts().m_strFileInfoTitle), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    m_tree = new wxTreeCtrl(
        this, 1158, wxDefaultPosition, wxDefaultSize,
        wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_SINGLE | wxBORDER_SIMPLE | wxHSCROLL);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_tree, 1, wxEXPAND);
    SetSizer(sizer);
    // The dialog's size is 315 x 198 dialog units of its font.
    SetClientSize(ConvertDialogToPixels(wxSize(315, 198)));

    const StreamInfoNode info = ReadStreamInfo(path, title, format);
    const wxTreeItemId root = m_tree->AddRoot(Wx(info.text));
    for (const StreamInfoNode& stream : info.children) {
        const wxTreeItemId node = m_tree->AppendItem(root, Wx(stream.text));
        for (const StreamInfoNode& value : stream.children)
            m_tree->AppendItem(node, Wx(value.text));
        m_tree->Expand(node);
    }
    m_tree->Expand(root);
    // Esc closes it, as it closes every dialog; without a Cancel button nothing else would.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        // Other keys are skipped on so the tree still gets them for navigation.
        if (e.GetKeyCode() != WXK_ESCAPE) {
            e.Skip();
            return;
        }
        // A modal run returns wxID_CANCEL from ShowModal.
        if (IsModal())
            EndModal(wxID_CANCEL);
        else
            Hide();
    });
    CentreOnParent();
}

}  // namespace vz
