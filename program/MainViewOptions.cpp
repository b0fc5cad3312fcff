// The options menu: the conversion the engine applies to every copy (channels, rate, size,
// amplification, trimming), the display and reading options, and the options text.
#include <wx/menu.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "program/MainFrame.h"
#include "program/MainView.h"
#include "program/Resource.h"
#include "program/StringTable.h"
#include "program/controls/WaveView.h"
#include "program/dialogs/AmplifyDialog.h"

using namespace res;

namespace {

struct Choice {
    int command;
    uint32_t value;
    uint32_t piece;        // the options text's piece for this value
    uint8_t viewMode = 0;  // for a channel choice: the waveform view's traces
};

constexpr Choice kMixTypes[] = {
    {ID_STEREO, 0, strings::IDS_OPT_STEREO, CWaveViewModel::Stereo},
    {ID_MIX, 2, strings::IDS_OPT_MIXED, CWaveViewModel::Mix},
    {ID_LEFT, 5, strings::IDS_OPT_LEFT, CWaveViewModel::Left},
    {ID_RIGHT, 6, strings::IDS_OPT_RIGHT, CWaveViewModel::Right},
};
constexpr Choice kRates[] = {
    {ID_RATE44, 44100, strings::IDS_OPT_44K},
    {ID_RATE22, 22050, strings::IDS_OPT_22K},
    {ID_RATE11, 11025, strings::IDS_OPT_11K},
};
constexpr Choice kSizes[] = {
    {ID_SIZE16, 16, strings::IDS_OPT_16BIT},
    {ID_SIZE8, 8, strings::IDS_OPT_8BIT},
};

template <size_t N>
const Choice* ByCommand(const Choice (&choices)[N], int command) {
    for (const Choice& c : choices) {
        if (c.command == command) {
            return &c;
        }
    }
    return nullptr;
}

template <size_t N>
const Choice* ByValue(const Choice (&choices)[N], uint32_t value) {
    for (const Choice& c : choices) {
        if (c.value == value) {
            return &c;
        }
    }
    return nullptr;
}

// The display option bit each toggle command flips.
uint32_t FlagOf(int command) {
    switch (command) {
        case ID_ABSOLUTE:
            return StateShowAbsolute;
        case ID_REMAINING:
            return StateShowRemaining;
        case ID_AUTOVIEW:
            return StateAutoView;
        case ID_OVERLAP:
            return StateOverlapReads;
        default:
            return 0;
    }
}

}  // namespace

void CMainView::OnMixType(wxCommandEvent& event) {
    m_settings.mixType = ByCommand(kMixTypes, event.GetId())->value;
    ApplyOptions();
}

void CMainView::OnSampleRate(wxCommandEvent& event) {
    m_settings.sampleRate = ByCommand(kRates, event.GetId())->value;
    ApplyOptions();
}

void CMainView::OnSampleSize(wxCommandEvent& event) {
    m_settings.sampleSize = static_cast<uint16_t>(ByCommand(kSizes, event.GetId())->value);
    ApplyOptions();
}

void CMainView::OnTrim(wxCommandEvent&) {
    m_settings.trimSilence = m_settings.trimSilence ? 0 : 1;
    ApplyOptions();
}

void CMainView::OnAmplify(wxCommandEvent&) {
    ModalBox box(*this);
    CAmplifyDialog dialog(wxGetTopLevelParent(this), m_settings.amplification);
    if (dialog.ShowModal() == wxID_OK) {
        m_settings.amplification = static_cast<uint16_t>(dialog.Percent());  // its low 16 bits
        ApplyOptions();
    }
}

void CMainView::OnToggleFlag(wxCommandEvent& event) {
    m_stateFlags ^= FlagOf(event.GetId());
    // Showing absolute or relative times rewrites both time edits once a disc's times are
    // shown; remaining time and auto view are read where they are used.
    if (event.GetId() == ID_ABSOLUTE && m_toc.TocValid() && !(m_stateFlags & StateNoAudio)) {
        m_startEdit->ChangeValue(FormatSelectionTime(1));
        m_stopEdit->ChangeValue(FormatSelectionTime(2));
    }
}

wxString CMainView::OptionsText() const {
    const Choice* mix = ByValue(kMixTypes, m_settings.mixType);
    if (!mix) {
        return wxString();
    }
    // A rate or size that only an edited settings file can hold has no piece; the engine gets
    // the value unchanged.
    wxString text = LoadString(mix->piece);
    if (const Choice* rate = ByValue(kRates, m_settings.sampleRate)) {
        text += LoadString(rate->piece);
    }
    if (const Choice* size = ByValue(kSizes, m_settings.sampleSize)) {
        text += LoadString(size->piece);
    }
    if (m_settings.amplification != 100) {
        text += wxString::Format(LoadString(strings::IDS_OPT_AMPLIFY),
                                 static_cast<int>(m_settings.amplification));
    }
    return text;
}

void CMainView::ApplyOptions() {
    if (m_engine) {
        m_engine->SetCDDataTranslationParams(static_cast<MixType>(m_settings.mixType),
                                             m_settings.amplification, m_settings.sampleRate,
                                             m_settings.sampleSize, m_settings.trimSilence);
    }
    UpdateSelectionSize();
    // A mix type other than the four leaves the text (and the view's channel mode) as it was.
    if (const Choice* mix = ByValue(kMixTypes, m_settings.mixType); mix && m_optionsText) {
        m_optionsText->SetLabel(OptionsText());
        if (m_waveView) {
            m_waveView->SetChannelMode(mix->viewMode);
        }
    }
}

void CMainView::OnUpdateOptions(wxUpdateUIEvent& event) {
    const int id = event.GetId();
    const bool busy = (m_stateFlags & StateBusyMask) != 0;
    const bool noDisc = (m_discStatus & ZYL_STATUS_CHECK_CONDITION) != 0;
    bool enable = !busy && !noDisc;
    if (const Choice* c = ByCommand(kMixTypes, id)) {
        event.Check(m_settings.mixType == c->value);
    } else if (const Choice* r = ByCommand(kRates, id)) {
        event.Check(m_settings.sampleRate == r->value);
    } else if (const Choice* s = ByCommand(kSizes, id)) {
        event.Check(m_settings.sampleSize == s->value);
    } else if (id == ID_TRIM) {
        event.Check(m_settings.trimSilence != 0);
    } else if (id == ID_ABSOLUTE || id == ID_REMAINING) {
        enable = true;
        event.Check((m_stateFlags & FlagOf(id)) != 0);
    } else if (id == ID_AUTOVIEW) {
        event.Check((m_stateFlags & StateAutoView) != 0);
    } else if (id == ID_OVERLAP) {
        const bool always = (m_stateFlags & StateAlwaysPresync) != 0;
        enable = enable && !always;
        event.Check(always || (m_stateFlags & StateOverlapReads) != 0);
    }
    event.Enable(enable);
}
