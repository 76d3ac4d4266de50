#include "app/TavrelDlg.h"
#include "dialogs/SignSetupDlg.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

void CTavrelDlg::OnSetup()
{
    CDlgSignSetup dlg(this);
    dlg.m_nTotalPos = ReadSetting(kKeyTotalPos);
    dlg.m_nTotalDigits = m_race.m_nTotalDigits;
    dlg.m_bShowLapZero = m_race.m_bShowLapZero;
    dlg.m_bAutoFlagOff = m_race.m_bAutoFlagOff;
    if (dlg.DoModal() != IDOK)
        return;
    m_race.m_nTotalDigits = dlg.m_nTotalDigits;
    m_race.m_bShowLapZero = dlg.m_bShowLapZero;
    m_race.m_bAutoFlagOff = dlg.m_bAutoFlagOff;
    WriteSetting(kKeyTotalPos, dlg.m_nTotalPos);
    WriteSetting(kKeyTotalDigits, m_race.m_nTotalDigits);
    WriteSetting(kKeyShowLapZero, m_race.m_bShowLapZero ? 1 : 0);
    WriteSetting(kKeyFSAutoFlagOff, m_race.m_bAutoFlagOff ? 1 : 0);
    SetupPositionsGrid();
    m_race.m_arrPositions.resize(m_race.m_nTotalPos);
}
