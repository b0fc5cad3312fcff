// The volume slider: a thumb in a sunken vertical channel with a scale of five ticks on its
// right, drawn by the program; the top is the maximum. Only the thumb can be dragged. After every
// change of position (mouse, SetPos, size change) the parent gets a wxEVT_SLIDER command event
// with the slider's identifier (extra long 1, the change code) and reads GetPos. Moving the thumb
// repaints only the band between its old and new rows.
//
// The pointer is not confined to the channel during a drag (GTK offers no confinement to a
// rectangle); the thumb is held inside the channel instead, so positions stay in range.
#pragma once

#include <wx/bitmap.h>
#include <wx/window.h>

#include "program/controls/VolumeSliderModel.h"

class CVolumeSlider : public wxWindow {
  public:
    // Takes the placeholder's rectangle and identifier; the placeholder is hidden, not destroyed.
    explicit CVolumeSlider(wxWindow* placeholder);

    bool SetRange(uint16_t low, uint16_t high);
    void SetPos(uint16_t value);
    uint16_t GetPos() const { return m_model.GetPos(); }
    bool AcceptsFocus() const override { return true; }

    const CVolumeSliderModel& Model() const { return m_model; }
    // The whole picture a paint puts on the window.
    wxBitmap RenderPicture();

  private:
    void _OnPaint(wxPaintEvent& event);
    void _OnSize(wxSizeEvent& event);
    void _OnLeftDown(wxMouseEvent& event);
    void _OnMotion(wxMouseEvent& event);
    void _OnLeftUp(wxMouseEvent& event);
    void _OnCaptureLost(wxMouseCaptureLostEvent& event);
    void _OnKeyDown(wxKeyEvent& event);

    void _RenderBackground();
    void _RenderThumb();
    // Moves the thumb to the current position, repaints the band and notifies the parent.
    void _MoveThumb();
    void _Notify();

    CVolumeSliderModel m_model;
    bool m_dragging = false;
    wxBitmap m_background;
    wxBitmap m_thumb;
};
