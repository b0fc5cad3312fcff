// The movie player of the form: a movie (the ones the engine writes hold one sound track) played
// through the toolkit's media control over GStreamer, with the program's own movie bar over the
// form's movie area. Only one movie is open at a time: opening another closes the first. The
// form keeps it open, yielding, while IsOpen() holds; QTSTOP and Esc close it, also after it
// has played to its end.
#pragma once

#include <cstdint>
#include <memory>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include "program/controls/MovieBar.h"

class wxMediaCtrl;
class wxMediaEvent;
class wxWindow;

class CMoviePlayer : public wxEvtHandler, public CMovieBarOwner {
  public:
    // Whether movies can be played here: the media backend can be made.
    static bool Available(wxWindow* parent);

    explicit CMoviePlayer(wxWindow* parent);
    ~CMoviePlayer() override;

    // Opens the movie at path and shows its bar over area (in the parent's coordinates), 18
    // pixels high. False with the reason when it cannot be opened.
    bool Open(const wxString& path, const wxRect& area, wxString& error);
    // Stops and closes the movie and takes its bar away; nothing when none is open.
    void Close();
    // A movie is open (the form's loop runs while it is).
    bool IsOpen() const { return m_media != nullptr; }
    bool IsPlaying() const;
    CMovieBar* Bar() const { return m_bar; }

    void MoviePlayPause() override;
    void MovieSeek(int64_t milliseconds) override;

    static constexpr int kBarHeight = 18;

  private:
    void OnLoaded(wxMediaEvent& event);
    void OnFinished(wxMediaEvent& event);
    void OnTimer(wxTimerEvent& event);
    void ShowState();

    wxWindow* m_parent;
    wxMediaCtrl* m_media = nullptr;
    CMovieBar* m_bar = nullptr;
    wxTimer m_timer;
    bool m_loaded = false;
    bool m_playWhenLoaded = false;
};
