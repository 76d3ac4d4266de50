#include "app/TavrelDlg.h"
#include "sign/SignCommands.h"

// The five flag boxes exclude one another; the race console decides what a ticked or cleared
// box does (race/RaceConsole setFlag) and tells the window which box shows the operator's flag.

void CTavrelDlg::OnFlagGreen() { m_console.setFlag(FLAG_GREEN, IsDlgButtonChecked(IDC_FLAG_GREEN)); }
void CTavrelDlg::OnFlagYellow() { m_console.setFlag(FLAG_YELLOW, IsDlgButtonChecked(IDC_FLAG_YELLOW)); }
void CTavrelDlg::OnFlagRed() { m_console.setFlag(FLAG_RED, IsDlgButtonChecked(IDC_FLAG_RED)); }
void CTavrelDlg::OnFlagFinish() { m_console.setFlag(FLAG_FINISH, IsDlgButtonChecked(IDC_FLAG_FINISH)); }
void CTavrelDlg::OnFlagWhite() { m_console.setFlag(FLAG_WHITE, IsDlgButtonChecked(IDC_FLAG_WHITE)); }

// Box IDC_FLAG_OFF is hidden and disabled in the window, so only code reaches this. With no sign
// listening it does not stay ticked.
void CTavrelDlg::OnFlagOff()
{
    if (!m_console.flagOff(IsDlgButtonChecked(IDC_FLAG_OFF)))
        CheckDlgButton(IDC_FLAG_OFF, false);
}

void CTavrelDlg::OnFlagSign() { m_console.setFlagSign(IsDlgButtonChecked(IDC_FLAG_SIGN)); }
