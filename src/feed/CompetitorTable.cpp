/*
 * Keeps competitors in a vector in arrival order, with a hash from registration number to vector
 * position. Add extends both and RemoveAll empties both, which keeps the positions valid.
 */
#include "feed/CompetitorTable.h"

bool CCompetitorTable::Add(const QByteArray& regNo, const QByteArray& carNo)
{
    // Tested before the limits, so a known number succeeds even in a full table.
    if (m_index.contains(regNo))
        return true;
    if (regNo.size() > MaxField || carNo.size() > MaxField || GetSize() >= MaxCompetitors)
        return false;
    m_index.insert(regNo, int(m_entries.size()));
    m_entries.push_back({regNo, carNo, QByteArray()});
    return true;
}

const T_MapTable* CCompetitorTable::Find(const QByteArray& regNo) const
{
    const auto it = m_index.constFind(regNo);
    // The pointer is good only until the next Add or RemoveAll, since growth can move the entries.
    return it == m_index.constEnd() ? nullptr : &m_entries[size_t(*it)];
}

void CCompetitorTable::SetLapTime(const QByteArray& regNo, const QByteArray& lapTime)
{
    const auto it = m_index.constFind(regNo);
    if (it == m_index.constEnd())
        return;
    m_entries[size_t(*it)].strLapTime = lapTime.size() > MaxField ? QByteArray() : lapTime;
}

void CCompetitorTable::RemoveAll()
{
    m_entries.clear();
    m_index.clear();
}
