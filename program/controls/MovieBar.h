// The movie bar: the controls of a movie in the form's movie area, drawn by the program (the
// toolkit's media player shows none): a play/pause button, the position track with its knob,
// and the time played and the length. A click on the button asks the owner to play or pause, a
// click or drag on the track to go to that time; the owner tells the bar what the movie does.
#pragma once

#include <cstdint>

#include <wx/window.h>

#include "program/controls/MovieBarModel.h"

class CMovieBarOwner {
  public:
    virtual ~CMovieBarOwner() = default;
    virtual void MoviePlayPause() = 0;
    virtual void MovieSeek(int64_t milliseconds) = 0;
};

class CMovieBar : public wxWindow {
  public:
    CMovieBar(wxWindow* parent, wxWindowID id, const wxRect& rect, CMovieBarOwner& owner);

    // What the movie does now; the bar redraws when that changed.
    void SetState(bool playing, int64_t position, int64_t length);
    const CMovieBarModel& Model() const { return m_model; }

  private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    CMovieBarOwner& m_owner;
    CMovieBarModel m_model;
    bool m_dragging = false;
};
