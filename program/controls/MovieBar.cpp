/*
 * Shows a play/pause button, a position slider and the time, all drawn from m_model, and reports
 * clicks to the owner. SetState brings in the playing state, position and length; the mouse
 * handlers change only the position. During a drag m_dragging gives the pointer control of the
 * knob, and the owner hears of the new position once, through MovieSeek on release. Layout must
 * run after each size change, since painting and hit tests use its boxes.
 */
#include "program/controls/MovieBar.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>

#include "program/controls/Accessible.h"

namespace {

int TimeWidth(wxWindow* w) {
    return w->GetTextExtent("00:00 / 00:00").x + 6;
}

}  // namespace

CMovieBar::CMovieBar(wxWindow* parent, wxWindowID id, const wxRect& rect, CMovieBarOwner& owner)
    : wxWindow(parent, id, rect.GetPosition(), rect.GetSize(), wxBORDER_NONE), m_owner(owner) {
    // wxAutoBufferedPaintDC in OnPaint requires this style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Set before Layout, because TimeWidth measures the sample text in the window's current font.
    SetFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).Smaller());
    controls::SetAccessible(this, "Movie", controls::AccessibleRole::Slider);
    m_model.Layout(rect.width, rect.height, TimeWidth(this));
    Bind(wxEVT_PAINT, &CMovieBar::OnPaint, this);
    Bind(wxEVT_SIZE, &CMovieBar::OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CMovieBar::OnLeftDown, this);
    Bind(wxEVT_MOTION, &CMovieBar::OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CMovieBar::OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CMovieBar::OnCaptureLost, this);
}

void CMovieBar::SetState(bool playing, int64_t position, int64_t length) {
    if (m_dragging) {
        position = m_model.position;  // the knob follows the pointer until it is let go
    }
    // The copy lets the old and new pictures be compared: a position change that moves neither the
    // knob nor the text causes no repaint.
    const CMovieBarModel before = m_model;
    m_model.playing = playing;
    m_model.position = position;
    m_model.length = length;
    if (before.playing != playing || before.KnobX() != m_model.KnobX() ||
        before.TimeText() != m_model.TimeText()) {
        Refresh(false);
    }
}

void CMovieBar::OnSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    m_model.Layout(size.x, size.y, TimeWidth(this));
    Refresh(false);
    event.Skip();
}

void CMovieBar::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxColour face = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
    const wxColour text = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    dc.SetBackground(wxBrush(face));
    dc.Clear();

    // The button: a raised square with a triangle (play) or two bars (pause).
    const CMovieBarModel::Box& b = m_model.button;
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW)));
    dc.SetBrush(wxBrush(face));
    dc.DrawRectangle(b.left, b.top, b.Width(), b.bottom - b.top);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(text));
    const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
    // A button 20 high gives r = 5: two bars 4 wide and 11 high, with 2 columns between them. The
    // minimum of 2 keeps the symbol visible on a tiny button.
    const int r = std::max(2, (b.bottom - b.top) / 4);
    if (m_model.playing) {
        dc.DrawRectangle(cx - r, cy - r, r * 2 / 3 + 1, 2 * r + 1);
        dc.DrawRectangle(cx + r / 3, cy - r, r * 2 / 3 + 1, 2 * r + 1);
    } else {
        const wxPoint triangle[] = {{cx - r + 1, cy - r}, {cx - r + 1, cy + r}, {cx + r, cy}};
        dc.DrawPolygon(3, triangle);
    }

    // The track: a sunken groove with the knob at the position.
    const CMovieBarModel::Box& t = m_model.track;
    const int grooveTop = (t.top + t.bottom) / 2 - 2;
    dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_3DSHADOW)));
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.DrawRectangle(t.left, grooveTop, std::max(1, t.Width()), 5);
    const int knob = m_model.KnobX();
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT)));
    // Painted over the groove to mark the part already played; the knob comes last so that it
    // covers the seam.
    dc.DrawRectangle(t.left, grooveTop, std::max(0, knob - t.left), 5);
    dc.SetBrush(wxBrush(face));
    dc.SetPen(wxPen(text));
    dc.DrawRectangle(knob - 3, t.top + 2, 7, t.bottom - t.top - 4);

    // The time.
    const CMovieBarModel::Box& tm = m_model.time;
    dc.SetTextForeground(text);
    const wxString label = m_model.TimeText();
    const wxSize extent = dc.GetTextExtent(label);
    // Aligned to the right edge, so a changing text width moves only its left end.
    dc.DrawText(label, tm.right - extent.x - 2, (tm.top + tm.bottom - extent.y) / 2);
}

void CMovieBar::OnLeftDown(wxMouseEvent& event) {
    const wxPoint p = event.GetPosition();
    if (m_model.button.Contains(p.x, p.y)) {
        // No drag starts here, so OnLeftUp ignores the release that follows.
        m_owner.MoviePlayPause();
    } else if (p.x >= m_model.track.left - 3 && p.x <= m_model.track.right + 3) {
        m_dragging = true;
        // With the capture, motion and release still arrive when the pointer leaves the window.
        CaptureMouse();
        m_model.position = m_model.TimeAt(p.x);
        Refresh(false);
    }
}

void CMovieBar::OnMotion(wxMouseEvent& event) {
    if (m_dragging) {
        m_model.position = m_model.TimeAt(event.GetPosition().x);
        Refresh(false);
    }
}

void CMovieBar::OnLeftUp(wxMouseEvent& event) {
    if (!m_dragging) {
        return;
    }
    // Cleared before MovieSeek, so a SetState call made from there has its position accepted.
    m_dragging = false;
    // ReleaseMouse must not be called without the capture.
    if (HasCapture()) {
        ReleaseMouse();
    }
    m_model.position = m_model.TimeAt(event.GetPosition().x);
    m_owner.MovieSeek(m_model.position);
    Refresh(false);
}

// The drag is dropped without a seek, and the next SetState puts the knob back at the reported
// position. The capture is already gone, so nothing is released; wxWidgets expects a capturing
// window to handle this event.
void CMovieBar::OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_dragging = false;
}
