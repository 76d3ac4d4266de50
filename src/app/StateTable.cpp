/*
 * Looks a member up by the exact text of its name and hands its present value out through a
 * QVariant. Three static tables, one for each value type, pair a name with a pointer to member,
 * and they are searched in turn. Members that need a conversion of their own are tested by name
 * after the tables. The first match fills the value and returns true.
 */
#include "app/TavrelDlg.h"

// The console's state members by name, for the scenario runner's expect-state and for tests.
bool CTavrelDlg::GetStateByName(const QByteArray& name, QVariant& value) const
{
    struct IntRow
    {
        const char* name;
        // A pointer to member holds no object, so one static table serves every dialog; the value
        // is read through this at each call. The const keeps a row read-only.
        const int CTavrelDlg::*member;
    };
    struct BoolRow
    {
        const char* name;
        const bool CTavrelDlg::*member;
    };
    struct TextRow
    {
        const char* name;
        const QByteArray CTavrelDlg::*member;
    };
    // The compiler checks a row's member type but not its string, so a renamed member needs its
    // string changed by hand.
    static const IntRow ints[] = {
        {"m_nDisplayMode", &CTavrelDlg::m_nDisplayMode},
        {"m_nPrevSelRow", &CTavrelDlg::m_nPrevSelRow},
        {"m_nFlag", &CTavrelDlg::m_nFlag},
        {"m_nLastFlagSent", &CTavrelDlg::m_nLastFlagSent},
        {"m_nFeedFlag", &CTavrelDlg::m_nFeedFlag},
        {"m_nHandFlag", &CTavrelDlg::m_nHandFlag},
        {"m_nTotalDigits", &CTavrelDlg::m_nTotalDigits},
        {"m_nTotalPos", &CTavrelDlg::m_nTotalPos},
        {"m_nBrightness", &CTavrelDlg::m_nBrightness},
        {"m_nFeedPort", &CTavrelDlg::m_nFeedPort},
        {"m_nReconnectTries", &CTavrelDlg::m_nReconnectTries},
    };
    static const BoolRow bools[] = {
        {"m_b24Hour", &CTavrelDlg::m_b24Hour},
        {"m_bLapsSpun", &CTavrelDlg::m_bLapsSpun},
        {"m_bShowQualify", &CTavrelDlg::m_bShowQualify},
        {"m_bShowEachLaptime", &CTavrelDlg::m_bShowEachLaptime},
        {"m_bUseDataFeed", &CTavrelDlg::m_bUseDataFeed},
        {"m_bFlagOverride", &CTavrelDlg::m_bFlagOverride},
        {"m_bCountdown", &CTavrelDlg::m_bCountdown},
        {"m_bTimerRestart", &CTavrelDlg::m_bTimerRestart},
        {"m_bDaktronicsOut", &CTavrelDlg::m_bDaktronicsOut},
        {"m_bRMonCountdownLaps", &CTavrelDlg::m_bRMonCountdownLaps},
        {"m_bShowLapZero", &CTavrelDlg::m_bShowLapZero},
        {"m_bAutoFlagOff", &CTavrelDlg::m_bAutoFlagOff},
        {"m_bDQShown", &CTavrelDlg::m_bDQShown},
        {"m_bFlagSign", &CTavrelDlg::m_bFlagSign},
        {"m_bConnectBlink", &CTavrelDlg::m_bConnectBlink},
        {"m_bUseJPkt", &CTavrelDlg::m_bUseJPkt},
        {"m_bUseSR", &CTavrelDlg::m_bUseSR},
        {"m_bUseSP", &CTavrelDlg::m_bUseSP},
        {"m_bReconnecting", &CTavrelDlg::m_bReconnecting},
    };
    static const TextRow texts[] = {
        {"m_strFeedAddress", &CTavrelDlg::m_strFeedAddress},   {"m_strFeedLaps", &CTavrelDlg::m_strFeedLaps},
        {"m_strFeedLapsToGo", &CTavrelDlg::m_strFeedLapsToGo}, {"m_strFeedLapsShown", &CTavrelDlg::m_strFeedLapsShown},
        {"m_strLastLapsSent", &CTavrelDlg::m_strLastLapsSent}, {"m_strFeedTime", &CTavrelDlg::m_strFeedTime},
        {"m_strQualifyTime", &CTavrelDlg::m_strQualifyTime},   {"m_strLastTimeSent", &CTavrelDlg::m_strLastTimeSent},
        {"m_strPassRegNo", &CTavrelDlg::m_strPassRegNo},       {"m_strPassLapTime", &CTavrelDlg::m_strPassLapTime},
    };
    for (const IntRow& r : ints)
        if (name == r.name) {
            value = this->*r.member;
            return true;
        }
    for (const BoolRow& r : bools)
        if (name == r.name) {
            // Handed out as the int 1 or 0, since a QVariant holding a bool would turn into the
            // text "true" or "false".
            value = int(this->*r.member ? 1 : 0);
            return true;
        }
    for (const TextRow& r : texts)
        if (name == r.name) {
            // The QVariant holds a QByteArray here, not a QString.
            value = this->*r.member;
            return true;
        }
    if (name == "m_dRaceTime") {
        value = m_dRaceTime;
        return true;
    }
    if (name == "m_hConnectThread") {
        // Tells only whether the handle is set, as 1 or 0, never the handle itself.
        value = int(m_hConnectThread ? 1 : 0);
        return true;
    }
    if (name == "m_arrMapTable") {
        value = m_arrMapTable.GetSize();
        return true;
    }
    if (name == "m_listPositions" || name == "m_arrPositions") {
        const QList<QByteArray>& list = name == "m_listPositions" ? m_listPositions : m_arrPositions;
        // Empty entries keep their place: "12", "" and "7" give "12||7". An empty list and a list
        // of one empty entry both give empty text.
        value = list.join('|');
        return true;
    }
    // For an unknown name value stays as the caller passed it, so the result must be checked
    // first.
    return false;
}
