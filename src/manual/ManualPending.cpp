/*
 * Gives the window's manual-operation handlers empty bodies, so a call to one returns at once and
 * changes no sign output, setting or race state. Board.cpp, DisplayMode.cpp, Flags.cpp,
 * Positions.cpp and RaceTime.cpp define many of the same members. A program can therefore link
 * either those definitions or these, not both.
 */
#include "app/TavrelDlg.h"

// Manual-operation handlers not built yet; the manual-operation work replaces this file.
void CTavrelDlg::OnDisplayOff() {}
void CTavrelDlg::OnDisplayLaps() {}
void CTavrelDlg::OnDisplayTime() {}
void CTavrelDlg::OnDisplayBoth() {}
void CTavrelDlg::OnDisplayTimeAttack() {}
void CTavrelDlg::OnLapsChange() {}
// The int stays although the body ignores it, because it is part of the signature that the
// definition must match.
void CTavrelDlg::OnLapsSpin(int) {}
void CTavrelDlg::OnRMonCountdownLaps() {}
void CTavrelDlg::OnUseJPkt() {}
void CTavrelDlg::OnUseSR() {}
void CTavrelDlg::OnUseSP() {}
void CTavrelDlg::OnRaceTimeKillFocus() {}
void CTavrelDlg::OnCountdown() {}
void CTavrelDlg::OnTimerSet() {}
void CTavrelDlg::OnTimerStart() {}
void CTavrelDlg::OnTimerStop() {}
void CTavrelDlg::OnTimerReset() {}
void CTavrelDlg::OnCountdownTick() {}
void CTavrelDlg::OnFlagGreen() {}
void CTavrelDlg::OnFlagYellow() {}
void CTavrelDlg::OnFlagWhite() {}
void CTavrelDlg::OnFlagFinish() {}
void CTavrelDlg::OnFlagRed() {}
void CTavrelDlg::OnFlagOff() {}
void CTavrelDlg::OnFlagSign() {}
void CTavrelDlg::OnGridEndEdit(int) {}
void CTavrelDlg::SendAllPositions() {}
void CTavrelDlg::OnClearPositions() {}
void CTavrelDlg::OnMoveToTop() {}
void CTavrelDlg::OnMoveUp() {}
void CTavrelDlg::OnMoveDown() {}
void CTavrelDlg::OnMoveToBottom() {}
// Both rows are ignored, so a drag from row 3 to row 1 moves nothing here.
void CTavrelDlg::MovePosition(int, int) {}
void CTavrelDlg::OnShowQualify() {}
void CTavrelDlg::OnShowEachLaptime() {}
void CTavrelDlg::OnClearDQ() {}
void CTavrelDlg::OnTimeOfDayEnable() {}
void CTavrelDlg::On24Hour() {}
void CTavrelDlg::OnBrightness() {}
void CTavrelDlg::OnRefresh() {}
void CTavrelDlg::OnClearBoard() {}
void CTavrelDlg::ResetSentState() {}
void CTavrelDlg::OnSetup() {}
