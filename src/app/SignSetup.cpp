#include "app/TavrelDlg.h"
#include "controls/FieldFlag.h"
#include "dialogs/SignSetupDlg.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/SignFormat.h"

// The sign's options: the Setup dialog and the record form's box.

void CTavrelDlg::OnSetup()
{
    const RaceState& race = m_console.state();
    CDlgSignSetup dlg({ReadSetting(kKeyTotalPos), race.m_nTotalDigits, race.m_bShowLapZero, race.m_bAutoFlagOff}, this);
    if (dlg.DoModal() != IDOK)
        return;
    const SignSetupValues& setup = dlg.Result();
    m_console.setSignSetup({setup.totalPositions, setup.totalDigits, setup.showLapZero, setup.autoFlagOff});
    // The laps field says whether the sign's new digits cut the count it holds.
    flagField(GetDlgItem(IDC_LAPS), QString::fromLatin1(LapsCutNote(race.m_strLaps, race.m_nTotalDigits)));
}

void CTavrelDlg::OnDaktronicsOut() { m_console.setRecordForm(IsDlgButtonChecked(IDC_DAKTRONICS_OUT)); }
