#include "app/TavrelDlg.h"
#include "platform/Grid.h"
#include "settings/Settings.h"
#include "settings/SettingsKeys.h"
#include "sign/RecordForm.h"
#include "sign/SignFormat.h"

QByteArray PositionRecord(int row, const QByteArray& entry, int laps, const QByteArray& time)
{
    return "$SR," + QByteArray::number(row) + ",\"" + entry + "\"," + QString::asprintf("%.4i", laps).toLatin1() + ",\"" +
           time + "\",00000\r\n";
}

QByteArray BlankPositionRecord(int row)
{
    return "$SR," + QByteArray::number(row) + ",\"   \",0,\"00:00:00.000\",00000\r\n";
}

QByteArray FlagRecord(int flagCode)
{
    const char* word = nullptr;
    switch (flagCode) {
    case FLAG_GREEN: word = "GREEN"; break;
    case FLAG_YELLOW: word = "YELLOW"; break;
    case FLAG_RED: word = "RED"; break;
    default: return {}; // no record for white, finish, or clearing a flag
    }
    return QByteArray("$F,99999,\"00:00:00\",\"00:00:00\",\"00:00:00\",\"") + word + "\"\r\n";
}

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
        if (IsNumericText(typed) && RaceTimeSeconds(typed, v))
            time = FormatRaceTime(v, 3);
        else
            time = "00:00:00.000";
    }
    SendToSign(PositionRecord(nRow, entry, laps, time));
}
