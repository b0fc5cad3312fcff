// A small two-arrow button drawn by the program: pressing an arrow sends the parent a scroll
// event (wxEVT_SCROLL_LINEUP for the left arrow, wxEVT_SCROLL_LINEDOWN for the right one, with the
// counter as the position); holding it repeats after 400 ms and then every 50 ms while the pointer
// stays on the held half; the release sends wxEVT_SCROLL_CHANGED (end of scroll). With the focus,
// Left and Right press the arrows from the keyboard and Space the right one.
#pragma once

#include <wx/bitmap.h>
#include <wx/timer.h>
#include <wx/window.h>

#include "program/controls/SpinButtonModel.h"

class CSpinButton : public wxWindow {
  public:
    static constexpr int DelayTimerId = 500;
    static constexpr int RepeatTimerId = 501;
    static constexpr int DelayMs = 400;
    static constexpr int RepeatMs = 50;

    // Takes the placeholder's rectangle and identifier; the placeholder is hidden, not destroyed.
    explicit CSpinButton(wxWindow* placeholder);
    ~CSpinButton() override;

    bool Enable(bool enable = true) override;
    bool AcceptsFocus() const override { return true; }

    const CSpinButtonModel& Model() const { return m_model; }
    wxBitmap RenderPicture();

  private:
    void _OnPaint(wxPaintEvent& event);
    void _OnLeftDown(wxMouseEvent& event);
    void _OnMotion(wxMouseEvent& event);
    void _OnLeftUp(wxMouseEvent& event);
    void _OnCaptureLost(wxMouseCaptureLostEvent& event);
    void _OnTimer(wxTimerEvent& event);
    void _OnKeyDown(wxKeyEvent& event);
    void _OnKeyUp(wxKeyEvent& event);

    void _Press(CSpinButtonModel::Half half);
    void _Release();
    void _Step();
    void _Send(wxEventType type);
    void _RepaintHalf(CSpinButtonModel::Half half);

    CSpinButtonModel m_model;
    wxTimer m_delay;
    wxTimer m_repeat;
    bool m_keyHeld = false;
};
