/*
 * Plays one movie through a media control one pixel in size while a separate bar shows its state
 * and passes clicks back. Open creates both windows and starts the timer; loading finishes later,
 * in OnLoaded, and until then m_loaded holds back seeking and playing. Loading, finishing, the
 * timer and the bar's own commands all end in ShowState, which sets the bar from the control.
 * Close returns everything to the state before Open.
 */
#include "program/platform/MoviePlayer.h"

#include <wx/filename.h>
#include <wx/mediactrl.h>

#include "program/Resource.h"

namespace {

constexpr int kStateMilliseconds = 200;

}  // namespace

bool CMoviePlayer::Available(wxWindow* parent) {
    auto* probe = new wxMediaCtrl;
    const bool made = probe->Create(parent, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(1, 1));
    if (made) {
        // A created control is a child window and goes through Destroy; one whose Create failed
        // has no window and is deleted directly.
        probe->Destroy();
    } else {
        delete probe;
    }
    return made;
}

CMoviePlayer::CMoviePlayer(wxWindow* parent) : m_parent(parent), m_timer(this) {
    Bind(wxEVT_TIMER, &CMoviePlayer::OnTimer, this);
}

CMoviePlayer::~CMoviePlayer() {
    Close();
}

bool CMoviePlayer::Open(const wxString& path, const wxRect& area, wxString& error) {
    Close();
    if (!wxFileName::FileExists(path)) {
        error = "The movie file '" + path + "' does not exist.";
        return false;
    }
    // The media control itself shows nothing of a sound-only movie; it sits under the bar.
    m_media = new wxMediaCtrl;
    if (!m_media->Create(m_parent, wxID_ANY, wxEmptyString, area.GetPosition(), wxSize(1, 1))) {
        delete m_media;
        m_media = nullptr;
        error = "No movie player is available.";
        return false;
    }
    // Bound before Load so that no event is missed. Success from Load does not yet mean the movie
    // is ready to play.
    m_media->Bind(wxEVT_MEDIA_LOADED, &CMoviePlayer::OnLoaded, this);
    m_media->Bind(wxEVT_MEDIA_FINISHED, &CMoviePlayer::OnFinished, this);
    if (!m_media->Load(path)) {
        Close();
        error = "The movie '" + path + "' could not be opened.";
        return false;
    }
    m_bar = new CMovieBar(m_parent, res::IDC_MOVIE,
                          wxRect(area.GetPosition(), wxSize(area.width, kBarHeight)), *this);
    m_bar->Raise();
    m_bar->Show();
    m_timer.Start(kStateMilliseconds);
    return true;
}

// Also clears up after an Open that failed in Load, when there is a control but no bar yet.
void CMoviePlayer::Close() {
    m_timer.Stop();
    if (m_media != nullptr) {
        m_media->Stop();
        m_media->Destroy();
        m_media = nullptr;
    }
    if (m_bar != nullptr) {
        m_bar->Destroy();
        m_bar = nullptr;
    }
    m_loaded = false;
    m_playWhenLoaded = false;
}

bool CMoviePlayer::IsPlaying() const {
    return m_media != nullptr && m_media->GetState() == wxMEDIASTATE_PLAYING;
}

void CMoviePlayer::MoviePlayPause() {
    if (m_media == nullptr) {
        return;
    }
    if (!m_loaded) {
        // Before loading ends a press only records the wish, and a second press takes it back;
        // OnLoaded acts on it.
        m_playWhenLoaded = !m_playWhenLoaded;
    } else if (IsPlaying()) {
        m_media->Pause();
    } else {
        // A length of 0 is not taken for the end, since a position of 0 would already reach it.
        if (m_media->Length() > 0 && m_media->Tell() >= m_media->Length()) {
            m_media->Seek(0);  // played to its end: from the start again
        }
        m_media->Play();
    }
    ShowState();
}

void CMoviePlayer::MovieSeek(int64_t milliseconds) {
    if (m_media != nullptr && m_loaded) {
        m_media->Seek(static_cast<wxFileOffset>(milliseconds));
        ShowState();
    }
}

void CMoviePlayer::OnLoaded(wxMediaEvent&) {
    m_loaded = true;
    if (m_playWhenLoaded) {
        m_media->Play();
    }
    ShowState();
}

void CMoviePlayer::OnFinished(wxMediaEvent&) {
    ShowState();
}

void CMoviePlayer::OnTimer(wxTimerEvent&) {
    ShowState();
}

void CMoviePlayer::ShowState() {
    if (m_media == nullptr || m_bar == nullptr) {
        return;
    }
    // A play request still waiting for the load is shown as playing, with position and length 0.
    const bool playing = IsPlaying() || (!m_loaded && m_playWhenLoaded);
    m_bar->SetState(playing, m_loaded ? m_media->Tell() : 0, m_loaded ? m_media->Length() : 0);
}
