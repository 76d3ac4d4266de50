#include "app/TavrelDlg.h"

#include <QSlider>

// Time of day, brightness, Refresh and Clear Board.

void CTavrelDlg::OnTimeOfDayEnable() { m_console.setTimeOfDay(IsDlgButtonChecked(IDC_TOD_ENABLE)); }
void CTavrelDlg::On24Hour() { m_console.set24Hour(IsDlgButtonChecked(IDC_TOD_24HOUR)); }

// Only a mouse release sends; keyboard moves of the slider change its position but neither
// send nor store.
void CTavrelDlg::OnBrightness() { m_console.setBrightness(BrightnessSlider()->value()); }

void CTavrelDlg::OnRefresh() { m_console.refresh(); }
void CTavrelDlg::OnClearBoard() { m_console.clearBoard(); }
