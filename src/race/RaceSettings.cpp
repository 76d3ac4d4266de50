#include "race/RaceSettings.h"

#include "settings/Settings.h"
#include "settings/SettingsKeys.h"

#include <algorithm>

void loadRaceOptions(RaceState& state)
{
    // Every key in the order of the table, the two that are not race options too: a read of a
    // missing key stores its default, and a new settings file lists the keys in that order.
    ReadSetting(kKeyComPort);
    ReadSetting(kKeyBaud);
    state.m_nFeedPort = ReadSetting(kKeyIPPort);
    state.m_strFeedAddress = ReadSettingText(kKeyIPAddress).left(255);
    ReadSetting(kKeyAutomatic);
    state.m_bRMonCountdownLaps = ReadSetting(kKeyRMonCountdownLaps) != 0;
    state.m_bUseJPkt = ReadSetting(kKeyUseJPkt) != 0;
    state.m_bShowQualify = ReadSetting(kKeyShowQualify) != 0;
    state.m_bShowEachLaptime = ReadSetting(kKeyShowEachLaptime) != 0;
    state.m_nDisplayMode = ReadSetting(kKeyDisplayMode);
    state.m_bDaktronicsOut = ReadSetting(kKeyDaktronicsOut) != 0;
    state.m_nTotalDigits = ReadSetting(kKeyTotalDigits);
    state.m_bShowLapZero = ReadSetting(kKeyShowLapZero) != 0;
    state.m_bAutoFlagOff = ReadSetting(kKeyFSAutoFlagOff) != 0;
    state.m_bFlagSign = ReadSetting(kKeyEnableFS) != 0;
    state.m_bUseSR = ReadSetting(kKeyUseSR) != 0;
    state.m_bUseSP = ReadSetting(kKeyUseSP) != 0;
    state.m_nBrightness = ReadSetting(kKeyBrightness);
    loadPositionRows(state);
}

void loadPositionRows(RaceState& state)
{
    // A hand-edited file may hold any number: a negative count gives no rows, and the count is
    // held to what the Setup dialog accepts, so a huge one cannot build a grid of millions.
    state.m_nTotalPos = std::clamp(ReadSetting(kKeyTotalPos), 0, kMaxTotalPos);
    const int rows = state.m_nTotalPos;
    state.m_arrPositions.resize(rows);
    state.m_listPositions.resize(rows);
    state.m_arrGridCars.resize(rows);
}
