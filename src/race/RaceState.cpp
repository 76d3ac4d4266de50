/*
 * Decides how a laps-to-go text is to be shown and looks up members of the race state by their
 * names in text. The lap helpers build on one another: the member function passes the stored feed
 * text to lapsToGoShown, which relies on isNoLapCount. SignWriter::sendLaps uses both ends of that
 * chain, so the label and the sign agree on what is no count. The lookup only reads the state,
 * going through tables that pair a name with a member pointer.
 */
#include "race/RaceState.h"

// Only the comparison ignores surrounding spaces: " 9999 " is no count, while "09999" is one,
// because text is compared and not a number.
bool isNoLapCount(const QByteArray& lapsToGo) { return lapsToGo.trimmed() == "9999"; }

// A real count comes back exactly as it came, spaces included.
QByteArray lapsToGoShown(const QByteArray& lapsToGo) { return isNoLapCount(lapsToGo) ? QByteArray() : lapsToGo; }

QByteArray RaceState::feedLapsToGoShown() const { return lapsToGoShown(m_strFeedLapsToGo); }

// Names must match exactly, case included. On false, value is left as the caller had it. A member
// added to RaceState is not found until it gets a row or a branch here.
bool RaceState::GetStateByName(const QByteArray& name, QVariant& value) const
{
    // The member pointers are to const, so a row can read the state but not change it.
    struct IntRow
    {
        const char* name;
        const int RaceState::*member;
    };
    struct BoolRow
    {
        const char* name;
        const bool RaceState::*member;
    };
    struct TextRow
    {
        const char* name;
        const QByteArray RaceState::*member;
    };
    static const IntRow ints[] = {
        {"m_nDisplayMode", &RaceState::m_nDisplayMode},   {"m_nFlag", &RaceState::m_nFlag},
        {"m_nLastFlagSent", &RaceState::m_nLastFlagSent}, {"m_nFeedFlag", &RaceState::m_nFeedFlag},
        {"m_nHandFlag", &RaceState::m_nHandFlag},         {"m_nTotalDigits", &RaceState::m_nTotalDigits},
        {"m_nTotalPos", &RaceState::m_nTotalPos},         {"m_nBrightness", &RaceState::m_nBrightness},
        {"m_nFeedPort", &RaceState::m_nFeedPort},
    };
    static const BoolRow bools[] = {
        {"m_bTimeOfDay", &RaceState::m_bTimeOfDay},
        {"m_b24Hour", &RaceState::m_b24Hour},
        {"m_bShowQualify", &RaceState::m_bShowQualify},
        {"m_bShowEachLaptime", &RaceState::m_bShowEachLaptime},
        {"m_bUseDataFeed", &RaceState::m_bUseDataFeed},
        {"m_bFeedWanted", &RaceState::m_bFeedWanted},
        {"m_bFlagOverride", &RaceState::m_bFlagOverride},
        {"m_bCountdown", &RaceState::m_bCountdown},
        {"m_bTimerRestart", &RaceState::m_bTimerRestart},
        {"m_bDaktronicsOut", &RaceState::m_bDaktronicsOut},
        {"m_bRMonCountdownLaps", &RaceState::m_bRMonCountdownLaps},
        {"m_bShowLapZero", &RaceState::m_bShowLapZero},
        {"m_bAutoFlagOff", &RaceState::m_bAutoFlagOff},
        {"m_bDQShown", &RaceState::m_bDQShown},
        {"m_bFlagSign", &RaceState::m_bFlagSign},
        {"m_bUseJPkt", &RaceState::m_bUseJPkt},
        {"m_bUseSR", &RaceState::m_bUseSR},
        {"m_bUseSP", &RaceState::m_bUseSP},
    };
    static const TextRow texts[] = {
        {"m_strFeedAddress", &RaceState::m_strFeedAddress},
        {"m_strFeedLaps", &RaceState::m_strFeedLaps},
        {"m_strFeedLapsToGo", &RaceState::m_strFeedLapsToGo},
        {"m_strFeedLapsShown", &RaceState::m_strFeedLapsShown},
        {"m_strLastLapsSent", &RaceState::m_strLastLapsSent},
        {"m_strFeedTime", &RaceState::m_strFeedTime},
        {"m_strQualifyTime", &RaceState::m_strQualifyTime},
        {"m_strLastTimeSent", &RaceState::m_strLastTimeSent},
        {"m_strPassRegNo", &RaceState::m_strPassRegNo},
        {"m_strPassLapTime", &RaceState::m_strPassLapTime},
        {"m_strLaps", &RaceState::m_strLaps},
        {"m_strRaceTime", &RaceState::m_strRaceTime},
        {"m_strDQ", &RaceState::m_strDQ},
        {"m_strFeedLapsLabel", &RaceState::m_strFeedLapsLabel},
        {"m_strFeedTimeLabel", &RaceState::m_strFeedTimeLabel},
    };
    for (const IntRow& r : ints)
        if (name == r.name) {
            value = this->*r.member;
            return true;
        }
    for (const BoolRow& r : bools)
        if (name == r.name) {
            // Stored as an int, since a QVariant holding a bool would turn into the text "true" or
            // "false" instead of 1 or 0.
            value = int(this->*r.member ? 1 : 0);
            return true;
        }
    for (const TextRow& r : texts)
        if (name == r.name) {
            value = this->*r.member;
            return true;
        }
    if (name == "m_dRaceTime") {
        value = m_dRaceTime;
        return true;
    }
    if (name == "m_arrMapTable") {
        value = m_arrMapTable.GetSize();
        return true;
    }
    // The rows are joined in order and empty ones keep their place: "12", "" and "7" give "12||7".
    // An empty list and a single empty row both give empty bytes.
    if (name == "m_listPositions" || name == "m_arrPositions" || name == "m_arrGridCars") {
        const QList<QByteArray>& list = name == "m_listPositions"  ? m_listPositions
                                        : name == "m_arrPositions" ? m_arrPositions
                                                                   : m_arrGridCars;
        value = list.join('|');
        return true;
    }
    return false;
}
