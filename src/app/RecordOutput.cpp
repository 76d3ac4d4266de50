#include "app/TavrelDlg.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

void CTavrelDlg::OnDaktronicsOut()
{
    // Only the form of the next outputs changes; nothing is sent now.
    m_race.m_bDaktronicsOut = IsDlgButtonChecked(IDC_DAKTRONICS_OUT);
    WriteSetting(kKeyDaktronicsOut, m_race.m_bDaktronicsOut ? 1 : 0);
}

void CTavrelDlg::SendPositionRecord(int nRow) { m_writer.sendPositionRecord(nRow); }
