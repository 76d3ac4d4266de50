// The feed's lines reach the race model's interpreter (race/FeedInterpreter) here, on the
// console's thread.
#include "app/TavrelDlg.h"

void CTavrelDlg::OnFeedLine()
{
    // The lines of one read, oldest first, each on its own copy. A line whose handling fails
    // reports it and the next one is still handled, as if each had come on its own.
    QByteArray line;
    while (m_CommThread.NextLine(line))
        RunAction([&] { HandleFeedLine(line); });
}

void CTavrelDlg::OnFeedError()
{
    // A read pass failed: the peer closed the connection or the socket broke.
    CheckFeedHealth();
}

void CTavrelDlg::HandleFeedLine(const QByteArray& line) { m_interpreter.handleLine(line); }

void CTavrelDlg::AddCompetitor(const QByteArray& strRegNo, const QByteArray& strCarNo)
{
    m_race.m_arrMapTable.Add(strRegNo, strCarNo);
}

QByteArray CTavrelDlg::FindCarNo(const QByteArray& strRegNo) const
{
    const T_MapTable* entry = m_race.m_arrMapTable.Find(strRegNo);
    return entry ? entry->strCarNo : QByteArray();
}

QByteArray CTavrelDlg::FindLapTime(const QByteArray& strRegNo) const
{
    const T_MapTable* entry = m_race.m_arrMapTable.Find(strRegNo);
    return entry ? entry->strLapTime : QByteArray();
}

void CTavrelDlg::StoreLapTime(const QByteArray& strRegNo, const QByteArray& strLapTime)
{
    m_race.m_arrMapTable.SetLapTime(strRegNo, strLapTime);
}
