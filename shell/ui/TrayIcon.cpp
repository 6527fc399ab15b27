#include "shell/ui/TrayIcon.h"

#include <wx/menu.h>
#include <wx/settings.h>

#include "common/texts/ui_texts.h"
#include "shell/ui/Page2.h"
#include "shell/ui/app_icon.h"

namespace vz {

TrayIcon::TrayIcon(Page2* owner) : owner_(owner) {
    // GTK reports every click as one activation, which wx passes on as a left button press and,
    // when that is not handled, as a double click. Handled here, a press acts only as the second
    // click of a double click.
    Bind(wxEVT_TASKBAR_LEFT_DOWN, [this](wxTaskBarIconEvent&) {
        const int ms = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC);
        if (clicks_.OnClick(TrayDoubleClick::Clock::now(),
                            std::chrono::milliseconds(ms > 0 ? ms : 400)))
            Toggle();
    });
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
    menu->Append(kToggleItem, wxString::FromUTF8(EscapeMenuLabel(ToggleItemText().utf8_string())));
    menu->Append(kExitItem, wxString::FromUTF8(EscapeMenuLabel(Texts().m_strTrayExit)));
    return menu;
}

}  // namespace vz
