/*
 * Gives the dialog's feed methods bodies that do nothing: lines and errors are ignored, and
 * lookups return empty text.
 */
#include "app/TavrelDlg.h"

// Feed routines not built yet; the data-feed work replaces this file.
void CTavrelDlg::OnFeedLine() {}
void CTavrelDlg::OnFeedError() {}
void CTavrelDlg::AddCompetitor(const QByteArray&, const QByteArray&) {}
QByteArray CTavrelDlg::FindCarNo(const QByteArray&) const { return {}; }
QByteArray CTavrelDlg::FindLapTime(const QByteArray&) const { return {}; }
void CTavrelDlg::StoreLapTime(const QByteArray&, const QByteArray&) {}
void CTavrelDlg::OnUseDataFeed() {}
// Reports false with no thread started, so StopConnectThread has nothing to end.
bool CTavrelDlg::StartConnectThread() { return false; }
void CTavrelDlg::StopConnectThread() {}
bool CTavrelDlg::ConnectDataFeed() { return false; }
void CTavrelDlg::OnFeedSettings() {}
void CTavrelDlg::CheckFeedHealth() {}
