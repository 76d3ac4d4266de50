#include "app/TavrelDlg.h"
#include "platform/Grid.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/RecordForm.h"
#include "sign/SignFormat.h"

void CTavrelDlg::OnDaktronicsOut()
{
    // Only the form of the next outputs changes; nothing is sent now.
    m_bDaktronicsOut = IsDlgButtonChecked(IDC_DAKTRONICS_OUT);
    WriteSetting(kKeyDaktronicsOut, m_bDaktronicsOut ? 1 : 0);
}

void CTavrelDlg::SendPositionRecord(int nRow)
{
    // The console has one current laps and time: every row's record carries the same ones.
    const int laps = LeadingInt(GetDlgItemText(m_bUseDataFeed ? IDC_FEED_LAPS : IDC_LAPS));
    const QByteArray entry = m_gridPositions->GetItemText(nRow, 1).left(2);
    QByteArray time;
    if (m_bUseDataFeed) {
        time = GetDlgItemText(IDC_FEED_TIME);
    } else {
        const QByteArray typed = GetDlgItemText(IDC_RACE_TIME);
        double v = 0;
        // A scoreboard row needs some time: one that cannot be read shows as zero.
        if (ReadRaceTime(typed, v))
            time = FormatRaceTime(v, 3);
        else
            time = "00:00:00.000";
    }
    SendToSign(PositionRecord(nRow, entry, laps, time));
}
