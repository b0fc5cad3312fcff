#include "program/controls/VolumeSlider.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>

#include "program/controls/Accessible.h"
#include "program/controls/Drawing.h"

using controls::FillBox;

namespace {

wxColour Face() {
    return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE);
}
wxColour Shadow() {
    return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
}
wxColour Highlight() {
    return wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
}

}  // namespace

CVolumeSlider::CVolumeSlider(wxWindow* placeholder) {
    const wxRect rect = placeholder->GetRect();
    placeholder->Hide();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxWindow::Create(placeholder->GetParent(), placeholder->GetId(), rect.GetPosition(),
                     rect.GetSize(), wxWANTS_CHARS | wxBORDER_NONE);
    const wxSize size = GetClientSize();
    m_model.Layout(size.GetWidth(), size.GetHeight());
    _RenderBackground();
    _RenderThumb();
    // Placed at the top until the next move; creation sends no notification.
    m_model.thumbY = m_model.channel.top - CVolumeSliderModel::ThumbHeight / 2;
    controls::SetAccessible(this, "Volume", controls::AccessibleRole::Slider);

    Bind(wxEVT_PAINT, &CVolumeSlider::_OnPaint, this);
    Bind(wxEVT_SIZE, &CVolumeSlider::_OnSize, this);
    Bind(wxEVT_LEFT_DOWN, &CVolumeSlider::_OnLeftDown, this);
    Bind(wxEVT_MOTION, &CVolumeSlider::_OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CVolumeSlider::_OnLeftUp, this);
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CVolumeSlider::_OnCaptureLost, this);
    Bind(wxEVT_KEY_DOWN, &CVolumeSlider::_OnKeyDown, this);
}

bool CVolumeSlider::SetRange(uint16_t low, uint16_t high) {
    if (!m_model.SetRange(low, high)) {
        return false;
    }
    _MoveThumb();
    return true;
}

void CVolumeSlider::SetPos(uint16_t value) {
    if (m_model.SetPos(value)) {
        _MoveThumb();
    }
}

void CVolumeSlider::_Notify() {
    wxCommandEvent event(wxEVT_SLIDER, GetId());
    event.SetEventObject(this);
    event.SetInt(GetPos());
    event.SetExtraLong(1);
    ProcessWindowEvent(event);
}

void CVolumeSlider::_MoveThumb() {
    const int32_t oldY = m_model.thumbY;
    m_model.thumbY = m_model.ThumbYForPosition();
    // The band covering both thumb rows; the paint composes it off-screen and copies it at once.
    const int32_t top = std::min(oldY, m_model.thumbY) - CVolumeSliderModel::ThumbHeight / 2;
    const int32_t bottom = std::max(oldY, m_model.thumbY) + 2 * CVolumeSliderModel::ThumbHeight;
    RefreshRect(wxRect(0, top, m_model.width, bottom - top), false);
    _Notify();
}

void CVolumeSlider::_RenderBackground() {
    const int w = std::max(m_model.width, 1);
    const int h = std::max(m_model.height, 1);
    m_background = wxBitmap(w, h, 24);
    wxMemoryDC dc(m_background);
    controls::PrepareSurface(dc);
    // Around the channel and the scale the slider is the colour of the form it sits on (a
    // desktop's button face is far lighter than the form's grey).
    FillBox(dc, 0, 0, w, h, GetParent() ? GetParent()->GetBackgroundColour() : Face());
    const CVolumeSliderModel::Box& c = m_model.channel;
    controls::FrameBox(dc, c.left, c.top, c.right, c.bottom, *wxBLACK);
    FillBox(dc, c.left + 1, c.top + 1, c.left + 1 + c.Width() - 2, c.top + 2, Shadow());
    FillBox(dc, c.left + 1, c.top + 1, c.left + 2, c.top + 1 + c.Height() - 2, Shadow());
    FillBox(dc, c.left, c.bottom, c.right, c.bottom + 1, Highlight());

    // The scale: five ticks joined by a spine, each with a highlight row below it.
    const int32_t longX = w - CVolumeSliderModel::MulDiv(w, 1, 4);
    const int32_t shortX = w - CVolumeSliderModel::MulDiv(w, 1, 4) / 2;
    auto tick = [&](int32_t row, bool isLong) {
        const int32_t x = isLong ? longX : shortX;
        FillBox(dc, x, row, w - 3, row + 1, *wxBLACK);
        FillBox(dc, x, row + 1, w - 3, row + 2, Highlight());
    };
    const int32_t quarter = c.Height() / 4;
    const int32_t middle = c.top + c.Height() / 2;
    tick(8, true);
    tick(c.top + quarter, false);
    tick(middle, true);
    tick(middle + quarter, false);
    tick(h - 9, true);
    FillBox(dc, w - 3, 8, w - 2, 8 + h - 16, *wxBLACK);
    FillBox(dc, w - 2, 8, w - 1, 8 + h - 16, Highlight());
}

void CVolumeSlider::_RenderThumb() {
    const int w = std::max(m_model.thumbWidth, 6);
    const int h = CVolumeSliderModel::ThumbHeight;
    m_thumb = wxBitmap(w, h, 24);
    wxMemoryDC dc(m_thumb);
    controls::PrepareSurface(dc);
    FillBox(dc, 0, 0, w, h, Face());
    // The pentagon (0,0) (0,h-1) (w-5,h-1) (w-1,h/2) (w-5,0), pointing right at the scale:
    // per row, the column of its right edge.
    const int tip[CVolumeSliderModel::ThumbHeight] = {0, 1, 3, 4, 2, 0};
    for (int y = 0; y < h; ++y) {
        const int right = w - 5 + tip[y];
        if (y == 0 || y == h - 1) {
            FillBox(dc, 0, y, right + 1, y + 1, *wxBLACK);
            continue;
        }
        // The slanted edges are closed: where the edge jumps by more than a column between
        // rows, the outline covers the columns in between.
        const int neighbour = w - 5 + std::min(tip[y - 1], tip[y + 1]);
        const int edge = std::min(right, neighbour + 1);
        FillBox(dc, 0, y, 1, y + 1, *wxBLACK);
        FillBox(dc, 1, y, edge, y + 1, Shadow());
        FillBox(dc, edge, y, right + 1, y + 1, *wxBLACK);
    }
    // Raised look: a highlight along the top and left inside the outline.
    FillBox(dc, 1, 1, w - 5, 2, Highlight());
    FillBox(dc, 1, 1, 2, h - 1, Highlight());
}

wxBitmap CVolumeSlider::RenderPicture() {
    _RenderBackground();
    wxBitmap picture(m_background.GetSize(), 24);
    wxMemoryDC dc(picture);
    dc.DrawBitmap(m_background, 0, 0);
    dc.DrawBitmap(m_thumb, m_model.thumbLeft, m_model.thumbY);
    dc.SelectObject(wxNullBitmap);
    return picture;
}

void CVolumeSlider::_OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.DrawBitmap(RenderPicture(), 0, 0);
}

void CVolumeSlider::_OnSize(wxSizeEvent& event) {
    event.Skip();
    const wxSize size = GetClientSize();
    // GTK reports the size the window was created with once it is shown; only a real change
    // moves the thumb and notifies.
    if (size.GetWidth() == m_model.width && size.GetHeight() == m_model.height) {
        return;
    }
    m_model.Layout(size.GetWidth(), size.GetHeight());
    _RenderThumb();
    _MoveThumb();
    Refresh(false);
    Update();
}

void CVolumeSlider::_OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    event.Skip();
    if (!m_model.InThumb(event.GetX(), event.GetY())) {
        return;
    }
    m_dragging = true;
    if (!HasCapture()) {
        CaptureMouse();
    }
}

void CVolumeSlider::_OnMotion(wxMouseEvent& event) {
    event.Skip();
    if (!m_dragging) {
        return;
    }
    m_model.internalPos =
        m_model.PositionForThumb(event.GetY() - CVolumeSliderModel::ThumbHeight / 2);
    _MoveThumb();
}

void CVolumeSlider::_OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    if (!m_dragging) {
        return;
    }
    if (HasCapture()) {
        ReleaseMouse();
    }
    m_model.internalPos =
        m_model.PositionForThumb(event.GetY() - CVolumeSliderModel::ThumbHeight / 2);
    _MoveThumb();
    m_dragging = false;
}

void CVolumeSlider::_OnCaptureLost(wxMouseCaptureLostEvent&) {
    m_dragging = false;
}

void CVolumeSlider::_OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const uint16_t pos = GetPos();
    if (key == WXK_UP && pos < m_model.maxValue) {
        SetPos(static_cast<uint16_t>(pos + 1));
    } else if (key == WXK_DOWN && pos > m_model.minValue) {
        SetPos(static_cast<uint16_t>(pos - 1));
    } else if (key != WXK_UP && key != WXK_DOWN) {
        event.Skip();
    }
}
