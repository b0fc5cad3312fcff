// The disc map: the whole disc as one horizontal strip with a boundary and a number for every
// track, minute ticks (second ticks when there is room), leading data tracks in grey, the red
// start and stop markers and the blue play line. The user drags a marker to change the selection
// and double-clicks a track to select it; with the focus, Left/Right move the start marker by one
// frame and Shift+Left/Right the stop marker. The map owns no selection: it reads the owner's and
// hands every change back to it.
//
// It is also the base of the waveform view, which replaces the content layer, the reaction to
// selection changes and one step of the double-click.
#pragma once

#include <wx/bitmap.h>
#include <wx/font.h>
#include <wx/window.h>

#include <memory>

#include "program/controls/DiscMapModel.h"

class CDisplayOwner;
class wxDC;
class wxImage;

class CDiscMap : public wxWindow {
  public:
    // Takes the placeholder's place (rectangle and identifier in its parent) and destroys it.
    CDiscMap(CDisplayOwner& owner, wxWindow* placeholder);
    ~CDiscMap() override;

    // Called by the owner after its selection changed.
    virtual void SelectionChanged();
    // Moves or shows the play line at t, or removes it (null).
    void SetPlayPosition(const CCDTime* t);

    bool Enable(bool enable = true) override;
    bool AcceptsFocus() const override { return true; }

    // The whole picture a paint puts on the window, with the content of the device area drawn.
    wxBitmap RenderPicture(const wxRect& area);
    wxBitmap RenderPicture() { return RenderPicture(wxRect(GetClientSize())); }

    const CDiscMapModel& Model() const { return *m_model; }
    // The track label: its number, or in long-label mode its number and name.
    wxString TrackLabel(uint8_t track);
    const wxFont& LabelFont() const { return m_labelFont; }

  protected:
    CDiscMap(CDisplayOwner& owner, wxWindow* placeholder, std::unique_ptr<CDiscMapModel> model,
             const wxString& accessibleName);

    // Draws the content layer (grey data tracks, ticks, boundaries, labels) into a surface whose
    // origin is logical x 0; area is the repainted part in logical coordinates.
    virtual void DrawContent(wxDC& dc, const wxRect& area);
    // Runs before a double-click selects a track.
    virtual void BeforeTrackSelect() {}

    // The owner's selection; false if it has none.
    bool Selection(const CCDTime*& start, const CCDTime*& stop) const;
    // Invalidates the logical columns [left, right) over rows 1 ... H - 2.
    void RefreshSpan(CDiscMapModel::Span span, bool erase);

    CDisplayOwner& m_owner;
    std::unique_ptr<CDiscMapModel> m_model;
    wxFont m_labelFont;
    int m_height = 0;

  private:
    void _Create(wxWindow* placeholder, const wxString& accessibleName);
    void _OnPaint(wxPaintEvent& event);
    void _OnLeftDown(wxMouseEvent& event);
    void _OnMotion(wxMouseEvent& event);
    void _OnLeftUp(wxMouseEvent& event);
    void _OnDoubleClick(wxMouseEvent& event);
    void _OnCaptureLost(wxMouseCaptureLostEvent& event);
    void _OnFocus(wxFocusEvent& event);
    void _OnKeyDown(wxKeyEvent& event);

    void _DrawMarkers(wxDC& dc, const wxRect& area);
    void _InvertOutline(wxImage& image) const;
    void _Commit(CDiscMapModel::Marker marker, int32_t x, bool ctrl);
    CDiscMapModel::Marker _DraggedMarker() const;
    void _EndDrag();
};
