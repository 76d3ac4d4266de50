// What the window is for the race console: its view (labels, grid, lamps, boxes and the enable
// rules show what the console says) and its sign port (the serial port, with the failure
// episode and the sign lamp).
#include "app/TavrelDlg.h"
#include "controls/LedButton.h"
#include "platform/Grid.h"
#include "platform/Label.h"
#include "sign/SignCommands.h"

#include <QApplication>
#include <QPalette>

namespace {
const int kModeButtons[] = {IDC_MODE_OFF, IDC_MODE_LAPS, IDC_MODE_TIME, IDC_MODE_BOTH, IDC_MODE_TIME_ATTACK};
const int kFlagBoxes[] = {IDC_FLAG_GREEN, IDC_FLAG_YELLOW, IDC_FLAG_WHITE, IDC_FLAG_FINISH, IDC_FLAG_RED};
const int kFlagCodes[] = {FLAG_GREEN, FLAG_YELLOW, FLAG_WHITE, FLAG_FINISH, FLAG_RED};
} // namespace

// ---- SignPort ----

bool CTavrelDlg::isOpen() const { return m_SignPort.IsOpen(); }

bool CTavrelDlg::failing() const { return m_SignPort.FailureError() != 0; }

void CTavrelDlg::write(const QByteArray& bytes)
{
    const bool wasFailing = m_SignPort.FailureError() != 0;
    try {
        m_SignPort.Write(bytes.constData(), std::size_t(bytes.size()));
    } catch (const CSerialException& failure) {
        if (!wasFailing)
            signFailureStarted(failure);
        throw; // the action in progress ends here
    }
    // The sign takes bytes again: the failure episode is over.
    if (wasFailing)
        ShowSignReceiving(true);
    if (m_lineDisplays.open)
        m_lineDisplays.signLamp = true;
    else
        Led(IDC_SIGN_LED)->SetLedState(1);
    PanelFollow();
}

// ---- What the feed and the output routines show ----

void CTavrelDlg::showFeedLaps(const QByteArray& text)
{
    if (m_lineDisplays.open)
        m_lineDisplays.laps = text;
    else
        ShowFeedLapsNow(text);
}

void CTavrelDlg::ShowFeedLapsNow(const QByteArray& text)
{
    Label(IDC_FEED_LAPS)->SetText(text);
    PanelFollow();
}

void CTavrelDlg::showFeedTime(const QByteArray& text)
{
    if (m_lineDisplays.open)
        m_lineDisplays.time = text;
    else
        ShowFeedTimeNow(text);
}

void CTavrelDlg::ShowFeedTimeNow(const QByteArray& text) { Label(IDC_FEED_TIME)->SetText(text); }

void CTavrelDlg::showFlagStatus(const QByteArray& name, bool override)
{
    if (m_lineDisplays.open)
        m_lineDisplays.flag = std::make_pair(name, override);
    else
        ShowFlagStatusNow(name, override);
}

void CTavrelDlg::ShowFlagStatusNow(const QByteArray& name, bool override)
{
    CLabel* status = Label(IDC_FLAG_STATUS);
    if (override) {
        status->SetText("OVERRIDE").SetTextColor(kStatusLightText).SetBkColor(kStatusRed);
    } else {
        status->SetText(name).SetTextColor(kStatusDarkText).SetBkColor(QApplication::palette().color(QPalette::Button));
    }
    PanelFollow();
}

void CTavrelDlg::showPositionCar(int nRow, const QByteArray& car)
{
    if (m_lineDisplays.open) {
        m_lineDisplays.cars.emplace_back(nRow, car);
        return;
    }
    m_gridPositions->SetItemText(nRow, 1, car);
    m_gridPositions->Refresh();
    PanelFollow();
}

void CTavrelDlg::showDQ(bool shown)
{
    Led(IDC_DQ_LED)->SetLedState(shown ? 1 : 0);
    if (shown)
        SetTimer(TIMER_DQ_BLINK, 500);
    else
        KillTimer(TIMER_DQ_BLINK);
}

void CTavrelDlg::showTimeOfDay(const QByteArray& text) { SetDlgItemText(IDC_TIME_OF_DAY, text); }

// What a feed line shows waits until the line is over: the sign's bytes go out before the
// window's widgets are touched.
void CTavrelDlg::feedLineSeen()
{
    m_lineDisplays.open = true;
    m_lineDisplays.feedLamp = true;
}

void CTavrelDlg::feedLineDone()
{
    const LineDisplays held = std::exchange(m_lineDisplays, LineDisplays{});
    // The lamp lights for 200 ms (its fall-back period) after every line; lit already, it is
    // not repainted.
    if (held.feedLamp)
        Led(IDC_FEED_LED)->HoldLedState(1);
    if (held.signLamp)
        Led(IDC_SIGN_LED)->SetLedState(1);
    if (held.flag)
        ShowFlagStatusNow(held.flag->first, held.flag->second);
    if (held.laps)
        ShowFeedLapsNow(*held.laps);
    if (held.time)
        ShowFeedTimeNow(*held.time);
    if (!held.cars.empty()) {
        for (const auto& [row, car] : held.cars)
            m_gridPositions->SetItemText(row, 1, car);
        m_gridPositions->Refresh();
        PanelFollow();
    }
}

// ---- What the operator's actions show ----

void CTavrelDlg::showControlStates()
{
    UpdateControlStates();
    PanelFollow();
}

void CTavrelDlg::showOptions()
{
    const RaceState& race = m_console.state();
    static const struct
    {
        int id;
        bool RaceState::*option;
    } boxes[] = {
        {IDC_RMON_COUNTDOWN_LAPS, &RaceState::m_bRMonCountdownLaps},
        {IDC_USE_JPKT, &RaceState::m_bUseJPkt},
        {IDC_SHOW_QUALIFY, &RaceState::m_bShowQualify},
        {IDC_SHOW_EACH_LAPTIME, &RaceState::m_bShowEachLaptime},
        {IDC_DAKTRONICS_OUT, &RaceState::m_bDaktronicsOut},
        {IDC_FLAG_SIGN, &RaceState::m_bFlagSign},
        {IDC_USE_SR, &RaceState::m_bUseSR},
        {IDC_USE_SP, &RaceState::m_bUseSP},
        {IDC_COUNTDOWN, &RaceState::m_bCountdown},
        {IDC_TOD_ENABLE, &RaceState::m_bTimeOfDay},
        {IDC_TOD_24HOUR, &RaceState::m_b24Hour},
    };
    for (const auto& b : boxes)
        CheckDlgButton(b.id, race.*b.option);
    // A mode outside 0..4 ticks no button.
    for (int i = 0; i < 5; ++i)
        CheckDlgButton(kModeButtons[i], race.m_nDisplayMode == i);
    PanelFollow();
}

void CTavrelDlg::showFeedWanted(bool wanted) { CheckDlgButton(IDC_USE_DATA_FEED, wanted); }

void CTavrelDlg::showLapsCaption(bool lapsLeft) { SetDlgItemText(IDC_LAPS_CAPTION, lapsLeft ? "Laps Left:" : "Laps:"); }

// The flag boxes exclude one another. The hidden OFF box goes with them when a flag is ticked;
// no flag leaves it as it is (ticking it is what clears the five).
void CTavrelDlg::showHandFlag(int flag)
{
    for (int i = 0; i < 5; ++i)
        CheckDlgButton(kFlagBoxes[i], kFlagCodes[i] == flag);
    if (flag != FLAG_NONE)
        CheckDlgButton(IDC_FLAG_OFF, false);
    PanelFollow();
}

void CTavrelDlg::showRaceTime(const QByteArray& text)
{
    SetDlgItemText(IDC_RACE_TIME, text);
    PanelFollow();
}

void CTavrelDlg::showDQNumber(const QByteArray& text)
{
    SetDlgItemText(IDC_DQ, text);
    PanelFollow();
}

// Running: Stop is the way to end it, and Set and Start would start it over. Stopped: Set,
// Start and Reset.
void CTavrelDlg::showCountdown(bool running)
{
    EnableItem(IDC_TIMER_SET, !running);
    EnableItem(IDC_TIMER_START, !running);
    EnableItem(IDC_TIMER_STOP, running);
    EnableItem(IDC_TIMER_RESET, true);
    PanelFollow();
}

void CTavrelDlg::showPositionRows() { SetupPositionsGrid(); }

void CTavrelDlg::showPositionList(int movedTo)
{
    const QList<QByteArray>& cars = m_console.state().m_arrGridCars;
    for (int r = 1; r <= cars.size(); ++r)
        m_gridPositions->SetItemText(r, 1, cars[r - 1]);
    if (movedTo >= 0) {
        // The moved entry's row selected, the previous selection's columns kept.
        CCellRange range = m_gridPositions->GetSelectedCellRange();
        range.minRow = range.maxRow = movedTo;
        m_gridPositions->SetSelectedRange(range);
    }
    m_gridPositions->Refresh();
}
