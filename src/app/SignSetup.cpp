#include "app/TavrelDlg.h"
#include "controls/FieldFlag.h"
#include "dialogs/SignSetupDlg.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/SignFormat.h"

void CTavrelDlg::OnSetup()
{
    CDlgSignSetup dlg({ReadSetting(kKeyTotalPos), m_race.m_nTotalDigits, m_race.m_bShowLapZero, m_race.m_bAutoFlagOff},
                      this);
    if (dlg.DoModal() != IDOK)
        return;
    const SignSetupValues& setup = dlg.Result();
    m_race.m_nTotalDigits = setup.totalDigits;
    flagField(GetDlgItem(IDC_LAPS), QString::fromLatin1(LapsCutNote(m_race.m_strLaps, m_race.m_nTotalDigits)));
    m_race.m_bShowLapZero = setup.showLapZero;
    m_race.m_bAutoFlagOff = setup.autoFlagOff;
    WriteSetting(kKeyTotalPos, setup.totalPositions);
    WriteSetting(kKeyTotalDigits, m_race.m_nTotalDigits);
    WriteSetting(kKeyShowLapZero, m_race.m_bShowLapZero ? 1 : 0);
    WriteSetting(kKeyFSAutoFlagOff, m_race.m_bAutoFlagOff ? 1 : 0);
    SetupPositionsGrid();
    m_race.m_arrPositions.resize(m_race.m_nTotalPos);
}
