/*
 * Draws a two-arrow button and turns mouse and keyboard holds into scroll events. Both kinds of
 * hold share one path: _Press marks the half in the model, repaints it and takes the first step;
 * _Release stops the timers, sends the end of the scroll and clears the marks. A mouse hold
 * repeats through a one-shot delay timer that starts a periodic one, while a held key relies on
 * the keyboard's auto-repeat. m_keyHeld marks a keyboard hold, so that mouse moves and a mouse
 * release leave it alone.
 */
#include "program/controls/SpinButton.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>

#include "program/controls/Accessible.h"
#include "program/controls/Drawing.h"

using controls::FillBox;
using Half = CSpinButtonModel::Half;

namespace {

wxColour Sys(wxSystemColour which) {
    return wxSystemSettings::GetColour(which);
}

// A filled arrow 4 columns wide and 7 rows high centred at (cx, cy), tip left or right.
void Arrow(wxDC& dc, int cx, int cy, bool pointsLeft, const wxColour& colour) {
    for (int d = -3; d <= 3; ++d) {
        // A row loses one column for each row away from the middle: 4 columns at d = 0, 1 at d = 3
        // or -3. The left arrow keeps its right edge fixed, the right arrow its left edge.
        const int width = 4 - (d < 0 ? -d : d);
        const int left = pointsLeft ? cx + 2 - width : cx - 2;
        FillBox(dc, left, cy + d, left + width, cy + d + 1, colour);
    }
}

// The etched outline of the same arrow: its edge pixels only.
void EtchedArrow(wxDC& dc, int cx, int cy, bool pointsLeft, const wxColour& colour) {
    for (int d = -3; d <= 3; ++d) {
        const int width = 4 - (d < 0 ? -d : d);
        const int left = pointsLeft ? cx + 2 - width : cx - 2;
        // In the tip rows, where the width is 1, both boxes fall on the same pixel.
        const int right = left + width - 1;
        FillBox(dc, left, cy + d, left + 1, cy + d + 1, colour);
        FillBox(dc, right, cy + d, right + 1, cy + d + 1, colour);
    }
}

}  // namespace

CSpinButton::CSpinButton(wxWindow* placeholder)
    : m_delay(this, DelayTimerId), m_repeat(this, RepeatTimerId) {
    const wxRect rect = placeholder->GetRect();
    placeholder->Hide();
    // The paint covers the whole client area, so a separate background erase would only add
    // flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // With wxWANTS_CHARS the arrow keys reach _OnKeyDown instead of moving the focus between
    // controls.
    wxWindow::Create(placeholder->GetParent(), placeholder->GetId(), rect.GetPosition(),
                     rect.GetSize(), wxWANTS_CHARS | wxBORDER_NONE);
    controls::SetAccessible(this, "Spin button", controls::AccessibleRole::SpinButton);

    Bind(wxEVT_PAINT, &CSpinButton::_OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CSpinButton::_OnLeftDown, this);
    // The second press of a quick pair arrives as a double click; without this binding it would
    // not step.
    Bind(wxEVT_LEFT_DCLICK, &CSpinButton::_OnLeftDown, this);
    Bind(wxEVT_MOTION, &CSpinButton::_OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CSpinButton::_OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CSpinButton::_OnCaptureLost, this);
    // Both timers report to this window, so _OnTimer tells them apart by their identifier.
    Bind(wxEVT_TIMER, &CSpinButton::_OnTimer, this);
    Bind(wxEVT_KEY_DOWN, &CSpinButton::_OnKeyDown, this);
    Bind(wxEVT_KEY_UP, &CSpinButton::_OnKeyUp, this);
}

CSpinButton::~CSpinButton() {
    m_delay.Stop();
    m_repeat.Stop();
}

void CSpinButton::_Send(wxEventType type) {
    wxScrollEvent event(type, GetId(), m_model.position, wxHORIZONTAL);
    event.SetEventObject(this);
    ProcessWindowEvent(event);
}

void CSpinButton::_Step() {
    const Half half = m_model.Step();
    // Step returns the held half even when the counter is at its limit, so the parent still gets
    // an event, with an unchanged position.
    if (half != Half::None) {
        _Send(half == Half::Left ? wxEVT_SCROLL_LINEUP : wxEVT_SCROLL_LINEDOWN);
    }
}

void CSpinButton::_RepaintHalf(Half half) {
    const wxSize size = GetClientSize();
    const CSpinButtonModel::Box box =
        CSpinButtonModel::HalfBox(half, size.GetWidth(), size.GetHeight());
    RefreshRect(wxRect(box.left, box.top, box.right - box.left, box.bottom - box.top), true);
    Update();
}

void CSpinButton::_Press(Half half) {
    m_model.pressedLeft = half == Half::Left;
    m_model.pressedRight = half == Half::Right;
    m_model.pointerOutside = false;
    // _RepaintHalf paints at once, so the arrow already looks pressed while the parent handles the
    // event of the first step.
    _RepaintHalf(half);
    _Step();
}

void CSpinButton::_Release() {
    m_delay.Stop();
    m_repeat.Stop();
    if (HasCapture()) {
        ReleaseMouse();
    }
    // Read before the marks are cleared below, since Held works from them. It is None when a mouse
    // release follows a lost capture, and then no second notification or repaint happens.
    const Half held = m_model.Held();
    if (held != Half::None) {
        _Send(wxEVT_SCROLL_CHANGED);
    }
    // With the pointer outside, the half is already drawn raised and needs no repaint.
    const bool redraw = held != Half::None && !m_model.pointerOutside;
    m_model.pressedLeft = m_model.pressedRight = m_model.pointerOutside = false;
    if (redraw) {
        _RepaintHalf(held);
    }
}

void CSpinButton::_OnLeftDown(wxMouseEvent& event) {
    event.Skip();
    if (!IsEnabled()) {
        return;
    }
    _Press(CSpinButtonModel::HalfAt(event.GetX(), GetClientSize().GetWidth()));
    if (!HasCapture()) {
        CaptureMouse();
    }
    m_delay.StartOnce(DelayMs);
}

void CSpinButton::_OnTimer(wxTimerEvent& event) {
    // The delay's own tick goes on to step as well, so a steady hold steps at about 0, 400, 450
    // and 500 ms.
    if (event.GetId() == DelayTimerId) {
        m_repeat.Start(RepeatMs);
    }
    // The timer keeps running while the pointer is outside, so stepping resumes on return without
    // a new delay.
    if (!m_model.pointerOutside) {
        _Step();
    }
}

void CSpinButton::_OnMotion(wxMouseEvent& event) {
    event.Skip();
    const Half held = m_model.Held();
    if (held == Half::None || m_keyHeld) {
        return;
    }
    const wxSize size = GetClientSize();
    const bool outside = !CSpinButtonModel::HalfBox(held, size.GetWidth(), size.GetHeight())
                              .Contains(event.GetX(), event.GetY());
    // Repaints only when the pointer crosses the edge of the held half, not on each move.
    if (outside != m_model.pointerOutside) {
        m_model.pointerOutside = outside;
        _RepaintHalf(held);
    }
}

void CSpinButton::_OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    if (!m_keyHeld) {
        _Release();
    }
}

void CSpinButton::_OnCaptureLost(wxMouseCaptureLostEvent&) {
    // The platform took the mouse away: the hold ends without an end-of-scroll notification.
    m_delay.Stop();
    m_repeat.Stop();
    // _Release is not used here: it would send the end-of-scroll event.
    const Half held = m_model.Held();
    m_model.pressedLeft = m_model.pressedRight = false;
    if (held != Half::None) {
        _RepaintHalf(held);
    }
}

void CSpinButton::_OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    Half half = Half::None;
    if (key == WXK_LEFT) {
        half = Half::Left;
    } else if (key == WXK_RIGHT || key == WXK_SPACE) {
        half = Half::Right;
    }
    // A key pressed during a mouse hold is passed on, so it cannot take over that hold.
    if (half == Half::None || !IsEnabled() || (m_model.Held() != Half::None && !m_keyHeld)) {
        event.Skip();
        return;
    }
    if (m_keyHeld && m_model.Held() == half) {
        _Step();  // the keyboard's own auto-repeat
        return;
    }
    m_keyHeld = true;
    _Press(half);
}

void CSpinButton::_OnKeyUp(wxKeyEvent& event) {
    event.Skip();
    if (m_keyHeld) {
        m_keyHeld = false;
        _Release();
    }
}

bool CSpinButton::Enable(bool enable) {
    const bool changed = wxWindow::Enable(enable);
    // Both halves change, because a disabled button shows etched arrows.
    Refresh(true);
    Update();
    return changed;
}

wxBitmap CSpinButton::RenderPicture() {
    const wxSize size = GetClientSize();
    // A bitmap needs at least one pixel each way, even when the window has no area yet.
    const int w = std::max(size.GetWidth(), 1);
    const int h = std::max(size.GetHeight(), 1);
    wxBitmap picture(w, h, 24);
    wxMemoryDC dc(picture);
    controls::PrepareSurface(dc);
    const wxColour frame = Sys(wxSYS_COLOUR_WINDOWFRAME);
    const wxColour face = Sys(wxSYS_COLOUR_BTNFACE);
    const wxColour shadow = Sys(wxSYS_COLOUR_BTNSHADOW);
    const wxColour light = Sys(wxSYS_COLOUR_BTNHIGHLIGHT);
    controls::FrameBox(dc, 0, 0, w, h, frame, &face);
    // The same halving as in the model, which puts the line on the column that both half boxes
    // share.
    const int mid = static_cast<uint16_t>(w) / 2;
    FillBox(dc, mid, 0, mid + 1, h, frame);
    const bool enabled = IsEnabled();
    for (Half half : {Half::Left, Half::Right}) {
        const CSpinButtonModel::Box box = CSpinButtonModel::HalfBox(half, w, h);
        // Inside the outline and the dividing line.
        const int l = box.left + 1;
        const int t = 1;
        const int r = box.right - 1;
        const int b = h - 1;
        const bool sunken = m_model.Held() == half && !m_model.pointerOutside;
        if (sunken) {
            FillBox(dc, l, t, r, t + 1, shadow);
            FillBox(dc, l, t, l + 1, b, shadow);
        } else {
            FillBox(dc, l, t, r, t + 1, light);
            FillBox(dc, l, t, l + 1, b, light);
            FillBox(dc, l, b - 1, r, b, shadow);
            FillBox(dc, r - 1, t, r, b, shadow);
        }
        // A pressed arrow moves one pixel right and down along with the sunken edges.
        const int shift = sunken ? 1 : 0;
        const int cx = CSpinButtonModel::ArrowCentreX(half, w) + shift;
        const int cy = static_cast<uint16_t>(h) / 2 + shift;
        const bool left = half == Half::Left;
        if (enabled) {
            Arrow(dc, cx, cy, left, Sys(wxSYS_COLOUR_BTNTEXT));
        } else {
            // The light copy goes first, one pixel right and down; the shadow outline must end up
            // on top where the two overlap.
            EtchedArrow(dc, cx + 1, cy + 1, left, light);
            EtchedArrow(dc, cx, cy, left, shadow);
        }
    }
    // The bitmap has to leave the DC before it is drawn elsewhere.
    dc.SelectObject(wxNullBitmap);
    return picture;
}

void CSpinButton::_OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(RenderPicture(), 0, 0);
}
