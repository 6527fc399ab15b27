// The capacity meter: a bar we draw ourselves, because it has an error state (over-full media)
// that the toolkit's gauge lacks.
#pragma once

#include <wx/window.h>

class CapacityMeter : public wxWindow {
  public:
    CapacityMeter(wxWindow* parent, wxWindowID id);

    void SetRange(int range);
    void SetValue(int value);
    void SetError(bool error);
    int GetRange() const { return m_range; }
    int GetValue() const { return m_value; }
    bool IsError() const { return m_error; }

  private:
    void OnPaint(wxPaintEvent& event);
    wxSize DoGetBestClientSize() const override;

    int m_range = 100;
    int m_value = 0;
    bool m_error = false;
};
