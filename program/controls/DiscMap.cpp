/*
 * Draws a disc's tracks with a start and a stop marker and lets the user change the selection by
 * dragging, double-clicking or the arrow keys. The owner supplies the disc's contents and the
 * selection, while the model keeps the columns, flags and drag state. User changes go to the owner
 * through SetSelection, and SelectionChanged repaints the spans that the model names. Model
 * columns start inside the margin, so Margin is subtracted from mouse positions and added to
 * repaint areas. A drag moves only an outline; the markers follow after the release.
 */
#include "program/controls/DiscMap.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>

#include <algorithm>

#include "engine/disc/CDToc.h"
#include "engine/names/CDNamesSource.h"
#include "program/controls/Accessible.h"
#include "program/controls/DisplayOwner.h"
#include "program/controls/Drawing.h"

using controls::FillBox;
using controls::FrameBox;
using Marker = CDiscMapModel::Marker;
using Span = CDiscMapModel::Span;

namespace {

const wxColour kRed(255, 0, 0);
const wxColour kBlue(0, 0, 255);
const wxColour kGrey(128, 128, 128);  // the grey stock brush

// The move-sideways cursor shown over a marker, shared by all maps and kept for the program's
// life.
const wxCursor& MarkerCursor() {
    // A function-local static is built at its first use, when the toolkit is already running; a
    // cursor at namespace scope would be built before that.
    static const wxCursor cursor(wxCURSOR_SIZEWE);
    return cursor;
}

}  // namespace

CDiscMap::CDiscMap(CDisplayOwner& owner, wxWindow* placeholder)
    : CDiscMap(owner, placeholder,
               std::make_unique<CDiscMapModel>(placeholder->GetClientSize().GetWidth()),
               "Disc map") {}

CDiscMap::CDiscMap(CDisplayOwner& owner, wxWindow* placeholder,
                   std::unique_ptr<CDiscMapModel> model, const wxString& accessibleName)
    : m_owner(owner), m_model(std::move(model)) {
    _Create(placeholder, accessibleName);
}

CDiscMap::~CDiscMap() = default;

// Takes over the placeholder's position, size, ID and parent. They are read first, because the
// placeholder is destroyed once the new window exists.
void CDiscMap::_Create(wxWindow* placeholder, const wxString& accessibleName) {
    const wxRect rect = placeholder->GetRect();
    const wxWindowID id = placeholder->GetId();
    wxWindow* parent = placeholder->GetParent();
    placeholder->Hide();
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxWindow::Create(parent, id, rect.GetPosition(), rect.GetSize(),
                     wxWANTS_CHARS | wxTAB_TRAVERSAL | wxBORDER_NONE);
    SetBackgroundColour(*wxWHITE);
    placeholder->Destroy();

    // Marker drawing, hit tests and repaint spans share this one value, so they agree on where the
    // markers' feet are.
    m_height = GetClientSize().GetHeight();
    m_labelFont = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    MarkerCursor();
    controls::SetAccessible(this, accessibleName, controls::AccessibleRole::Canvas);

    Bind(wxEVT_PAINT, &CDiscMap::_OnPaint, this);
    Bind(wxEVT_LEFT_DOWN, &CDiscMap::_OnLeftDown, this);
    Bind(wxEVT_MOTION, &CDiscMap::_OnMotion, this);
    Bind(wxEVT_LEFT_UP, &CDiscMap::_OnLeftUp, this);
    Bind(wxEVT_LEFT_DCLICK, &CDiscMap::_OnDoubleClick, this);
    // wx requires a window that captures the mouse to handle the loss of the capture.
    Bind(wxEVT_MOUSE_CAPTURE_LOST, &CDiscMap::_OnCaptureLost, this);
    Bind(wxEVT_SET_FOCUS, &CDiscMap::_OnFocus, this);
    Bind(wxEVT_KILL_FOCUS, &CDiscMap::_OnFocus, this);
    Bind(wxEVT_KEY_DOWN, &CDiscMap::_OnKeyDown, this);
}

// ---- drawing

wxBitmap CDiscMap::RenderPicture(const wxRect& area) {
    const wxSize size = GetClientSize();
    const int w = size.GetWidth();
    const int h = size.GetHeight();
    // A bitmap needs at least one pixel each way, even while the window has no size.
    wxBitmap bitmap(std::max(w, 1), std::max(h, 1), 24);
    const CCDToc& toc = m_owner.GetToc();
    {
        // The inner block ends the DC before the conversion below, since the bitmap should not be
        // read while a memory DC still has it selected.
        wxMemoryDC dc(bitmap);
        controls::PrepareSurface(dc);
        FillBox(dc, 0, 0, w, h, *wxWHITE);
        if (!toc.TocValid()) {
            // No disc: an empty box with a solid frame.
            FrameBox(dc, 0, 0, w, h, *wxBLACK);
            return bitmap;
        }
        // Converts window columns to model columns: an area.x equal to Margin becomes 0. The
        // device origin shifts the drawing back by the same amount.
        const wxRect logical(area.x - CDiscMapModel::Margin, area.y, area.width, area.height);
        dc.SetDeviceOrigin(CDiscMapModel::Margin, 0);
        DrawContent(dc, logical);
        _DrawMarkers(dc, logical);
        const int32_t playX = m_model->playX;
        if (playX != CDiscMapModel::NoPlay) {
            FillBox(dc, playX, 1, playX + 1, h - 1, kBlue);
        }
        dc.SetDeviceOrigin(0, 0);
        FrameBox(dc, 0, 0, w, h, *wxBLACK);
    }
    // Inversion works on pixels, so the bitmap has to pass through a wxImage. That conversion is
    // made only when the map lacks the focus or an outline is shown.
    const bool dotted = !m_model->Has(CDiscMapModel::HasFocus);
    if (dotted || m_model->ghostX != CDiscMapModel::NoX) {
        wxImage image = bitmap.ConvertToImage();
        if (dotted) {
            controls::InvertDotted(image);
        }
        if (m_model->ghostX != CDiscMapModel::NoX) {
            _InvertOutline(image);
        }
        bitmap = wxBitmap(image);
    }
    return bitmap;
}

bool CDiscMap::Selection(const CCDTime*& start, const CCDTime*& stop) const {
    start = stop = nullptr;
    m_owner.GetSelection(start, stop);
    // Both ends or nothing: callers may dereference the two pointers only after a true result.
    return start != nullptr && stop != nullptr;
}

void CDiscMap::_DrawMarkers(wxDC& dc, const wxRect& area) {
    const CCDTime* start = nullptr;
    const CCDTime* stop = nullptr;
    if (!Selection(start, stop)) {
        return;
    }
    const CCDToc& toc = m_owner.GetToc();
    const Span columns{area.x, area.x + area.width};
    const int h = m_height;
    const wxColour fill = m_model->Has(CDiscMapModel::Enabled) ? kRed : *wxWHITE;
    // During a drag only the outline moves: the markers stay where they were last drawn (as
    // they would on a window that repaints nothing until the release), and so do the
    // remembered columns that the release's commit compares with.
    const bool dragging = m_model->Has(CDiscMapModel::Dragging);
    // Outside a drag the column is computed afresh, and it is remembered only when the marker is
    // really drawn. With startX at 50 the bar's box runs from 49 to 51 and the foot's from 45 to
    // 49, on the left; a stop marker at 50 has its foot on the right, from 51 to 55.
    const int32_t startX = dragging ? m_model->startX : m_model->PixelOf(toc, *start);
    if (startX != CDiscMapModel::NoX && CDiscMapModel::StartMarkerTouches(startX, columns)) {
        FrameBox(dc, startX - 1, 1, startX + 1, h, kRed, &fill);
        FrameBox(dc, startX - 5, h - 6, startX - 1, h - 1, kRed, &fill);
        m_model->startX = startX;
    }
    const int32_t stopX = dragging ? m_model->stopX : m_model->PixelOf(toc, *stop);
    if (stopX != CDiscMapModel::NoX && CDiscMapModel::StopMarkerTouches(stopX, columns)) {
        FrameBox(dc, stopX - 1, 1, stopX + 1, h, kRed, &fill);
        FrameBox(dc, stopX + 1, h - 6, stopX + 5, h - 1, kRed, &fill);
        m_model->stopX = stopX;
    }
}

void CDiscMap::_InvertOutline(wxImage& image) const {
    // The image has no device origin, so the margin is added by hand. The boxes repeat the shapes
    // in _DrawMarkers and must change together with them.
    const int x = m_model->ghostX + CDiscMapModel::Margin;
    const int h = m_height;
    controls::InvertBox(image, x - 1, 1, x + 1, h);
    if (_DraggedMarker() == Marker::Stop) {
        controls::InvertBox(image, x + 1, h - 6, x + 5, h - 1);
    } else {
        controls::InvertBox(image, x - 5, h - 6, x - 1, h - 1);
    }
}

wxString CDiscMap::TrackLabel(uint8_t track) {
    // Track 3 is labelled "3" with short labels; with long ones it is "3" and its name, or "Track
    // 3" when no name is found.
    if (!m_model->Has(CDiscMapModel::LongLabels)) {
        return wxString::Format("%d", track);
    }
    char name[128] = {};
    CCDNamesSource* names = m_owner.GetNamesSource();
    if (names != nullptr && names->GetTrackName(track, name, sizeof name)) {
        name[sizeof name - 1] = '\0';
        return wxString::Format("%d  ", track) + wxString::FromUTF8(name);
    }
    return wxString::Format("Track %d", track);
}

void CDiscMap::DrawContent(wxDC& dc, const wxRect& area) {
    const CCDToc& toc = m_owner.GetToc();
    if (!toc.TocValid()) {
        return;
    }
    const int h = m_height;
    // Painted from back to front: shading, ticks, then labels, whose solid white background covers
    // what lies under the text.
    for (const Span& grey : m_model->DataTrackShading(toc)) {
        FillBox(dc, grey.left, 1, grey.right, h - 1, kGrey);
    }
    for (const CDiscMapModel::Tick& tick : m_model->Ticks(toc, area.x, area.x + area.width)) {
        // With h at 64 a long tick starts at row 56 and a short one at row 60.
        FillBox(dc, tick.x, tick.isLong ? h - h / 8 : h - h / 16, tick.x + 1, h, *wxBLACK);
    }
    const wxFont oldFont = dc.GetFont();
    dc.SetFont(m_labelFont);
    dc.SetBackgroundMode(wxBRUSHSTYLE_SOLID);
    dc.SetTextBackground(*wxWHITE);
    dc.SetTextForeground(*wxBLACK);
    const std::vector<CDiscMapModel::Boundary> bounds = m_model->Boundaries(toc);
    // The final boundary only closes the last track and gets no label, so three entries give two
    // labels. Testing i + 1 < size() rather than i < size() - 1 keeps an empty vector from
    // wrapping round.
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const CDiscMapModel::Boundary& b = bounds[i];
        const bool last = i + 2 == bounds.size();
        const wxString label = TrackLabel(b.track);
        wxCoord w0 = 0;
        wxCoord h0 = 0;
        dc.GetTextExtent(label, &w0, &h0);
        const int32_t w = CDiscMapModel::LabelWidth(w0, b.trackWidth, last);
        const wxRect box = wxRect(b.x, area.y, w, h0 + 1).Intersect(area);
        if (!box.IsEmpty()) {
            FillBox(dc, b.x, 1, b.x + 1, h, *wxBLACK);
            // Keeps a long label within the width that LabelWidth allows.
            wxDCClipper clip(dc, box);
            dc.DrawText(label, b.x + 1, 1);
        }
        if (last) {
            const int32_t xe = bounds.back().x;
            if (wxRect(xe, area.y, 1, h - area.y).Intersects(area)) {
                FillBox(dc, xe, 1, xe + 1, h, *wxBLACK);
            }
        }
    }
    dc.SetFont(oldFont);
}

void CDiscMap::_OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    const wxRect area = GetUpdateRegion().GetBox();
    // An empty update region stands for the whole client area. The picture's content is limited to
    // what touches area, and the paint DC clips to the damaged region, so the rest of the screen
    // keeps what it shows.
    dc.DrawBitmap(RenderPicture(area.IsEmpty() ? wxRect(GetClientSize()) : area), 0, 0);
}

void CDiscMap::RefreshSpan(Span span, bool erase) {
    // Starts at row 1 and stops short of the last row, so the frame's top and bottom lines are
    // left out.
    RefreshRect(wxRect(span.left + CDiscMapModel::Margin, 1, span.right - span.left, m_height - 2),
                erase);
}

// ---- owner notifications

void CDiscMap::SelectionChanged() {
    const CCDToc& toc = m_owner.GetToc();
    // During a drag the markers keep their place; _OnLeftUp calls this again once the flag is
    // cleared.
    if (m_model->Has(CDiscMapModel::Dragging) || !toc.TocValid()) {
        return;
    }
    const CCDTime* start = nullptr;
    const CCDTime* stop = nullptr;
    if (!Selection(start, stop)) {
        return;
    }
    for (const Span& span :
         m_model->MarkerRepaints(m_model->PixelOf(toc, *start), m_model->PixelOf(toc, *stop))) {
        RefreshSpan(span, false);
    }
}

void CDiscMap::SetPlayPosition(const CCDTime* t) {
    if (auto span = m_model->SetPlayPosition(m_owner.GetToc(), t, GetClientSize().GetWidth())) {
        RefreshSpan(*span, true);
    }
}

bool CDiscMap::Enable(bool enable) {
    const bool changed = wxWindow::Enable(enable);
    const bool was = m_model->Has(CDiscMapModel::Enabled);
    m_model->Set(CDiscMapModel::Enabled, enable);
    if (was != enable && m_owner.GetToc().TocValid()) {
        // The markers' fill switches between red and white at once.
        Refresh(false);
        Update();
    }
    return changed;
}

// ---- mouse and keyboard

Marker CDiscMap::_DraggedMarker() const {
    if (m_model->Has(CDiscMapModel::DraggingStart)) {
        return Marker::Start;
    }
    return m_model->Has(CDiscMapModel::DraggingStop) ? Marker::Stop : Marker::None;
}

void CDiscMap::_Commit(Marker marker, int32_t x, bool ctrl) {
    const auto commit = m_model->CommitOf(m_owner.GetToc(), marker, x, ctrl);
    if (!commit) {
        return;
    }
    const bool start = marker == Marker::Start;
    m_owner.SetSelection(start ? &commit->time : nullptr, start ? nullptr : &commit->time,
                         commit->flags, true, true);
}

void CDiscMap::_OnLeftDown(wxMouseEvent& event) {
    SetFocus();
    event.Skip();
    if (!m_model->Has(CDiscMapModel::Enabled)) {
        return;
    }
    const int32_t x = event.GetX() - CDiscMapModel::Margin;
    const CDiscMapModel::Hit hit = m_model->HitTest(x, event.GetY(), m_height);
    if (hit.marker == Marker::None) {
        return;
    }
    // Keeps the outline from jumping to the pointer: a press at column 103 with an offset of 3
    // starts it at 100.
    m_model->grabOffset = hit.grabOffset;
    m_model->Set(CDiscMapModel::Dragging, true);
    m_model->Set(
        hit.marker == Marker::Start ? CDiscMapModel::DraggingStart : CDiscMapModel::DraggingStop,
        true);
    if (!HasCapture()) {
        CaptureMouse();
    }
    // Five columns on either side take in the bar and the foot of both marker shapes.
    m_model->MoveOutline(x - hit.grabOffset, [this](int32_t at) {
        RefreshSpan({at - 5, at + 5}, false);
    });
}

void CDiscMap::_OnMotion(wxMouseEvent& event) {
    event.Skip();
    if (!m_model->Has(CDiscMapModel::Enabled)) {
        return;
    }
    const int32_t x = event.GetX() - CDiscMapModel::Margin;
    const Marker dragged = _DraggedMarker();
    if (m_model->Has(CDiscMapModel::Dragging) && dragged != Marker::None) {
        const int32_t to = m_model->Clamp(dragged, x - m_model->grabOffset);
        const bool moved = m_model->MoveOutline(to, [this](int32_t at) {
            RefreshSpan({at - 5, at + 5}, false);
        });
        // With Ctrl held the selection follows the drag, though SelectionChanged still leaves the
        // markers alone until the release.
        if (moved && event.ControlDown()) {
            _Commit(dragged, to, true);
        }
        return;
    }
    const bool over = m_model->HitTest(x, event.GetY(), m_height).marker != Marker::None;
    if (over != m_model->Has(CDiscMapModel::OverMarker)) {
        m_model->Set(CDiscMapModel::OverMarker, over);
        SetCursor(over ? MarkerCursor() : wxNullCursor);
    }
}

void CDiscMap::_OnLeftUp(wxMouseEvent& event) {
    event.Skip();
    const Marker dragged = _DraggedMarker();
    if (!m_model->Has(CDiscMapModel::Dragging) || dragged == Marker::None) {
        return;
    }
    const int32_t x = event.GetX() - CDiscMapModel::Margin;
    const int32_t to = m_model->Clamp(dragged, x - m_model->grabOffset);
    // The marker and column are taken before _EndDrag clears the drag flags. The commit comes
    // after it, since SelectionChanged ignores calls during a drag. The last call covers the case
    // where _Commit sends nothing to the owner.
    _EndDrag();
    _Commit(dragged, to, event.ControlDown());
    SelectionChanged();
}

void CDiscMap::_EndDrag() {
    m_model->MoveOutline(CDiscMapModel::NoX, [this](int32_t at) {
        RefreshSpan({at - 5, at + 5}, false);
    });
    // ReleaseMouse may be called only while the capture is held, and after a capture loss it is
    // already gone.
    if (HasCapture()) {
        ReleaseMouse();
    }
    m_model->Set(CDiscMapModel::Dragging, false);
    m_model->Set(CDiscMapModel::DraggingStart, false);
    m_model->Set(CDiscMapModel::DraggingStop, false);
}

void CDiscMap::_OnCaptureLost(wxMouseCaptureLostEvent&) {
    // The platform took the mouse away: the drag ends where it is, without a commit.
    _EndDrag();
}

void CDiscMap::_OnDoubleClick(wxMouseEvent& event) {
    SetFocus();
    event.Skip();
    if (!m_model->Has(CDiscMapModel::Enabled)) {
        return;
    }
    // Runs before TrackAt, so the track is looked up in the state this call leaves behind.
    BeforeTrackSelect();
    const CCDToc& toc = m_owner.GetToc();
    const uint8_t n = m_model->TrackAt(toc, event.GetX() - CDiscMapModel::Margin);
    if (n == 0) {
        return;
    }
    // A track ends where the next one begins: track 3 runs from TrackTime(3) to TrackTime(4). For
    // the last track this relies on the entry after it.
    const CCDTime end = *toc.TrackTime(n + 1);
    m_owner.SetSelection(toc.TrackTime(n), &end, SelStartGiven, true, true);
    if (event.ControlDown()) {
        m_owner.Preview(true);
    }
}

void CDiscMap::_OnFocus(wxFocusEvent& event) {
    event.Skip();
    // Serves both focus events; RenderPicture uses the flag to choose between the plain and the
    // dotted look.
    m_model->Set(CDiscMapModel::HasFocus, event.GetEventType() == wxEVT_SET_FOCUS);
    Refresh(false);
}

void CDiscMap::_OnKeyDown(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    const CCDToc& toc = m_owner.GetToc();
    // Keys that the map does not use now are skipped so that other handlers get them, including
    // the arrows during a drag.
    if ((key != WXK_LEFT && key != WXK_RIGHT) || !toc.TocValid() ||
        !m_model->Has(CDiscMapModel::Enabled) || m_model->Has(CDiscMapModel::Dragging)) {
        event.Skip();
        return;
    }
    const CCDTime* start = nullptr;
    const CCDTime* stop = nullptr;
    if (!Selection(start, stop)) {
        return;
    }
    // One frame left or right; the owner clamps the result as it clamps a drag.
    const bool moveStop = event.ShiftDown();
    int32_t block = 0;
    (moveStop ? stop : start)->GetTime(block);
    // From block 1500, Left gives 1499 and Right gives 1501.
    block += key == WXK_LEFT ? -1 : 1;
    CCDTime t;
    // A nonzero result means the time was not accepted, and the selection stays as it is.
    if (t.SetTime(block) != 0) {
        return;
    }
    // Shift picks the stop end instead of the start; the time and the flag passed must both belong
    // to that same end.
    const uint32_t flags =
        (event.ControlDown() ? uint32_t{SelCtrl} : 0u) | (moveStop ? SelStopGiven : SelStartGiven);
    m_owner.SetSelection(moveStop ? nullptr : &t, moveStop ? &t : nullptr, flags, true, true);
}
