#include "shell/ui/TrayIcon.h"

#include <wx/menu.h>

#include "app/texts/ui_texts.h"
#include "shell/tray_rules.h"
#include "shell/ui/Page2.h"
#include "shell/ui/app_icon.h"

namespace vz {

TrayIcon::TrayIcon(Page2* owner) : owner_(owner) {
    Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) { Toggle(); });
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Toggle(); }, kToggleItem);
    Bind(
        wxEVT_MENU, [this](wxCommandEvent&) { Exit(); }, kExitItem);
}

bool TrayIcon::Add() {
    if (!wxTaskBarIcon::IsAvailable()) return false;
    wxIcon icon;
    icon.CopyFromBitmap(MakeAppBitmap(32));
    const std::string tip = CutToCharacters(Texts().m_strAppTitle, kTrayTipChars);
    return SetIcon(icon, wxString::FromUTF8(tip));
}

wxString TrayIcon::ToggleItemText() const {
    const UiTextTable& texts = Texts();
    return wxString::FromUTF8(TrayToggleItemText(owner_->IsShownForTray(), texts.m_strTrayHide,
                                                 texts.m_strTrayShow, texts.m_strAppTitle));
}

void TrayIcon::Toggle() {
    if (owner_->IsShownForTray())
        owner_->HideToTray();
    else
        owner_->ShowFromTray();
}

void TrayIcon::Exit() { owner_->Close(true); }

wxMenu* TrayIcon::CreatePopupMenu() {
    auto* menu = new wxMenu;
    menu->Append(kToggleItem, ToggleItemText());
    menu->Append(kExitItem, wxString::FromUTF8(Texts().m_strTrayExit));
    return menu;
}

}  // namespace vz
