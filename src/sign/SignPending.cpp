#include "app/TavrelDlg.h"

// Sign output routines not built yet; the sign-output work replaces this file.
void CTavrelDlg::OnSetPort() {}
void CTavrelDlg::OnOpenPort() {}
void CTavrelDlg::OnClosePort() {}
bool CTavrelDlg::OpenSignPort() { return false; }
void CTavrelDlg::CloseSignPort() {}
int CTavrelDlg::SendToSign(const QByteArray&) { return 0; }
void CTavrelDlg::SendFlag(int, bool) {}
void CTavrelDlg::SendLaps(unsigned char) {}
void CTavrelDlg::SendRaceTime(bool) {}
void CTavrelDlg::SendPosition(int, QByteArray, bool) {}
void CTavrelDlg::SendDQ() {}
void CTavrelDlg::SendTimeOfDay() {}
void CTavrelDlg::OnDaktronicsOut() {}
void CTavrelDlg::SendPositionRecord(int) {}
