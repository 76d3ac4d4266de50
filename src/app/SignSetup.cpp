#include "app/TavrelDlg.h"
#include "controls/FieldFlag.h"
#include "dialogs/SignSetupDlg.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/SignFormat.h"

void CTavrelDlg::OnSetup()
{
    CDlgSignSetup dlg(this);
    dlg.m_nTotalPos = ReadSetting(kKeyTotalPos);
    dlg.m_nTotalDigits = m_nTotalDigits;
    dlg.m_bShowLapZero = m_bShowLapZero;
    dlg.m_bAutoFlagOff = m_bAutoFlagOff;
    if (dlg.DoModal() != IDOK)
        return;
    m_nTotalDigits = dlg.m_nTotalDigits;
    flagField(GetDlgItem(IDC_LAPS), QString::fromLatin1(LapsCutNote(GetDlgItemText(IDC_LAPS), m_nTotalDigits)));
    m_bShowLapZero = dlg.m_bShowLapZero;
    m_bAutoFlagOff = dlg.m_bAutoFlagOff;
    WriteSetting(kKeyTotalPos, dlg.m_nTotalPos);
    WriteSetting(kKeyTotalDigits, m_nTotalDigits);
    WriteSetting(kKeyShowLapZero, m_bShowLapZero ? 1 : 0);
    WriteSetting(kKeyFSAutoFlagOff, m_bAutoFlagOff ? 1 : 0);
    SetupPositionsGrid();
    m_arrPositions.resize(m_nTotalPos);
}
