#include "app/TavrelDlg.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/RecordForm.h"

// The five flag boxes exclude one another. Without the feed the ticked box is the flag on the
// sign; while the console follows the feed a ticked box overrides the feed's flag (and holds
// its laps back) until the box is cleared, which hands the flag back to the feed.

namespace {
const int kFlagBoxes[] = {IDC_FLAG_GREEN, IDC_FLAG_YELLOW, IDC_FLAG_WHITE, IDC_FLAG_FINISH, IDC_FLAG_RED};

void flagBoxClicked(CTavrelDlg& dlg, int box, int code)
{
    if (!dlg.Writer().isOpen()) {
        dlg.CheckDlgButton(box, false);
        if (dlg.Race().m_nHandFlag == code)
            dlg.Race().m_nHandFlag = FLAG_NONE;
        return;
    }
    if (dlg.IsDlgButtonChecked(box)) {
        dlg.Race().m_nFlag = code;
        dlg.Race().m_nHandFlag = code;
        for (int other : kFlagBoxes)
            if (other != box)
                dlg.CheckDlgButton(other, false);
        dlg.CheckDlgButton(IDC_FLAG_OFF, false);
        if (dlg.Race().m_bDaktronicsOut) {
            // The scoreboard has records for green, yellow and red only; the override state
            // and the flag memory belong to the command form and stay as they are.
            dlg.SendToSign(FlagRecord(code));
            return;
        }
        if (dlg.Race().m_bUseDataFeed)
            dlg.Race().m_bFlagOverride = true;
        dlg.SendFlag(dlg.Race().m_nFlag, true);
        return;
    }
    dlg.Race().m_nFlag = FLAG_NONE;
    dlg.Race().m_nHandFlag = FLAG_NONE;
    if (dlg.Race().m_bUseDataFeed) {
        dlg.Race().m_bFlagOverride = false;
        dlg.Race().m_nFlag = dlg.Race().m_nFeedFlag;
    }
    if (dlg.Race().m_bDaktronicsOut)
        return;
    if (dlg.Race().m_bAutoFlagOff && dlg.Race().m_bFlagSign && dlg.Race().m_bUseDataFeed) {
        // The flag sign takes no automatic flags: instead of the feed's flag, the laps held
        // back during the override go out again.
        dlg.SendLaps(1);
        return;
    }
    dlg.SendFlag(dlg.Race().m_nFlag, true);
}
} // namespace

void CTavrelDlg::OnFlagGreen() { flagBoxClicked(*this, IDC_FLAG_GREEN, FLAG_GREEN); }
void CTavrelDlg::OnFlagYellow() { flagBoxClicked(*this, IDC_FLAG_YELLOW, FLAG_YELLOW); }
void CTavrelDlg::OnFlagRed() { flagBoxClicked(*this, IDC_FLAG_RED, FLAG_RED); }
void CTavrelDlg::OnFlagFinish() { flagBoxClicked(*this, IDC_FLAG_FINISH, FLAG_FINISH); }
void CTavrelDlg::OnFlagWhite() { flagBoxClicked(*this, IDC_FLAG_WHITE, FLAG_WHITE); }

void CTavrelDlg::ClearFlagBoxes()
{
    for (int box : kFlagBoxes)
        CheckDlgButton(box, false);
    CheckDlgButton(IDC_FLAG_OFF, false);
    m_race.m_nHandFlag = FLAG_NONE;
}

// Box 1016 is hidden and disabled in the window, so only code reaches this.
void CTavrelDlg::OnFlagOff()
{
    if (!m_SignPort.IsOpen()) {
        CheckDlgButton(IDC_FLAG_OFF, false);
        return;
    }
    m_race.m_nFlag = FLAG_NONE;
    m_race.m_nHandFlag = FLAG_NONE;
    if (IsDlgButtonChecked(IDC_FLAG_OFF)) {
        for (int box : kFlagBoxes)
            CheckDlgButton(box, false);
        SendFlag(FLAG_NONE, false);
    } else if (!m_race.m_bDaktronicsOut) {
        SendFlag(FLAG_NONE, false);
    }
}

void CTavrelDlg::OnFlagSign()
{
    m_race.m_bFlagSign = IsDlgButtonChecked(IDC_FLAG_SIGN);
    WriteSetting(kKeyEnableFS, m_race.m_bFlagSign ? 1 : 0);
    UpdateControlStates();
}
