/*
 * Draws the command sidebar and turns clicks into commands: Items holds the fixed button list,
 * ButtonRects lays the buttons out in the visible part of the panel, MakeSpots gives HotSpots one
 * clickable area per button, and OnPaint draws the rules, the hover and press backgrounds and the
 * icons over that same layout.
 */
#include "movies/ui/menu_movie.h"

#include <wx/dcbuffer.h>

#include <algorithm>
#include <memory>

#include "movies/movie_names.h"
#include "movies/ui/movie_art.h"

namespace vz {

namespace {
using art::Icon;
// Layout in pixels: the margin above and below the buttons, the extra height each group rule
// takes, and the bounds of one button's height.
constexpr int kTopMargin = 10;
constexpr int kRuleGap = 9;
constexpr int kMaxButton = 44;
constexpr int kMinButton = 24;
}  // namespace

const std::vector<MenuMovie::Item>& MenuMovie::Items() {
    // Built once on first call: 14 items, three of which start a group.
    static const std::vector<Item> items = {
        {"DownloadVideoByURL", int(Icon::Download), "Download video from a web page",
         "Скачать видео с веб-страницы", false},
        {"RecordVideo", int(Icon::RecordScreen), "Record video from the screen",
         "Записать видео с экрана", false},
        {"RecordAudio", int(Icon::Microphone), "Record sound", "Записать звук", false},
        {"ConvertFromMenu", int(Icon::Convert), "Convert", "Конвертировать", true},
        {"CutMediaFile", int(Icon::Scissors), "Cut a fragment", "Вырезать фрагмент", false},
        {"MovieRename", int(Icon::Pencil), "Rename", "Переименовать", false},
        {"MovieDelete", int(Icon::Trash), "Delete", "Удалить", false},
        {"FileInfo", int(Icon::Info), "File information", "Информация о файле", false},
        {"Import", int(Icon::Import), "Import media", "Импорт медиафайлов", true},
        {"Export", int(Icon::Export), "Export", "Экспорт", false},
        {"Burn", int(Icon::Disc), "Burn to disc", "Записать на диск", false},
        {"View", int(Icon::Grid), "Switch between list and icons", "Список или значки", true},
        {"Settings", int(Icon::Sliders), "Settings", "Настройки", false},
        {"Support", int(Icon::Help), "Support", "Поддержка", false},
    };
    return items;
}

MenuMovie::MenuMovie(wxWindow* parent, const std::string& language)
    : Movie(parent, language == "EN" ? std::string(kMovieMenuEn) : std::string(kMovieMenu)),
      english_(language == "EN"),
      spots_(this, [this] { return MakeSpots(); }) {
    Bind(wxEVT_PAINT, &MenuMovie::OnPaint, this);
}

std::vector<HotSpot> MenuMovie::MakeSpots() {
    const auto& items = Items();
    const std::vector<wxRect> rects = ButtonRects();
    std::vector<HotSpot> spots;
    for (size_t i = 0; i < items.size(); ++i) {
        // Copied into the closure as a string; the closure sends it through SendCommand when the
        // area is clicked.
        const std::string command = items[i].command;
        spots.push_back({rects[i], wxString::FromUTF8(english_ ? items[i].tip_en : items[i].tip_ru),
                         [this, command] { SendCommand(command); }});
    }
    return spots;
}

std::vector<wxRect> MenuMovie::ButtonRects() const {
    const wxRect visible = VisibleRect();
    const auto& items = Items();
    int rules = 0;
    for (const Item& item : items) rules += item.group_start ? 1 : 0;
    // With a visible height of 500, room is 500 - 20 - 3 * 9 = 453, and 453 / 14 gives 32 pixels a
    // button. At height 300 the share is 18, and the clamp raises it to 24.
    const int room = visible.height - 2 * kTopMargin - rules * kRuleGap;
    const int button = std::clamp(room / static_cast<int>(items.size()), kMinButton, kMaxButton);
    std::vector<wxRect> rects;
    int y = visible.y + kTopMargin;
    for (const Item& item : items) {
        if (item.group_start) y += kRuleGap;
        // Inset three pixels on each side of the visible width.
        rects.emplace_back(visible.x + 3, y, visible.width - 6, button);
        y += button;
    }
    return rects;
}

void MenuMovie::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(art::kSidebar));
    dc.Clear();
    std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(dc));
    if (!gc) return;

    // Updated first so that Hover and Pressed refer to this layout.
    spots_.Update();
    const auto& items = Items();
    const std::vector<wxRect> rects = ButtonRects();

    for (size_t i = 0; i < items.size(); ++i) {
        const wxRect& r = rects[i];
        if (items[i].group_start) {
            gc->SetPen(wxPen(art::kSidebarRule, 1));
            // The rule sits in the middle of the gap, 4.5 pixels above the button.
            const double y = r.y - kRuleGap / 2.0;
            gc->StrokeLine(r.x + 8, y, r.GetRight() - 8, y);
        }
        const bool hover = spots_.Hover() == static_cast<int>(i);
        const bool pressed = spots_.Pressed() == static_cast<int>(i);
        // A pressed button takes the accent colour instead of the hover colour.
        if (hover || pressed)
            art::FillRoundedRect(*gc, wxRect2DDouble(r.x, r.y + 2, r.width, r.height - 4), 8,
                                 pressed ? art::kAccent : art::kSidebarHover);
        // The icon's side is about half the button's height, at most 22: a 32-pixel button gives
        // 16.64.
        const double icon = std::min(22.0, r.height * 0.52);
        const wxRect2DDouble box(r.x + (r.width - icon) / 2.0, r.y + (r.height - icon) / 2.0, icon,
                                 icon);
        art::DrawIcon(*gc, static_cast<Icon>(items[i].icon), box,
                      hover || pressed ? art::kWhite : art::kSidebarIcon);
    }
}

}  // namespace vz
