// The feed's lines reach the race model's interpreter (race/FeedInterpreter) here, on the
// console's thread: the feed link (app/FeedLink) hands each line over.
#include "app/TavrelDlg.h"

void CTavrelDlg::HandleFeedLine(const QByteArray& line) { m_interpreter.handleLine(line); }

void CTavrelDlg::AddCompetitor(const QByteArray& strRegNo, const QByteArray& strCarNo)
{
    m_race.m_arrMapTable.Add(strRegNo, strCarNo);
}

QByteArray CTavrelDlg::FindCarNo(const QByteArray& strRegNo) const { return m_interpreter.findCarNo(strRegNo); }

QByteArray CTavrelDlg::FindLapTime(const QByteArray& strRegNo) const { return m_interpreter.findLapTime(strRegNo); }

void CTavrelDlg::StoreLapTime(const QByteArray& strRegNo, const QByteArray& strLapTime)
{
    m_race.m_arrMapTable.SetLapTime(strRegNo, strLapTime);
}
