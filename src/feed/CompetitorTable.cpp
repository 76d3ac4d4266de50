#include "feed/CompetitorTable.h"

void CCompetitorTable::Add(const QByteArray& regNo, const QByteArray& carNo)
{
    if (m_index.contains(regNo))
        return;
    m_index.insert(regNo, int(m_entries.size()));
    m_entries.push_back({regNo, carNo, QByteArray()});
}

const T_MapTable* CCompetitorTable::Find(const QByteArray& regNo) const
{
    const auto it = m_index.constFind(regNo);
    return it == m_index.constEnd() ? nullptr : &m_entries[size_t(*it)];
}

T_MapTable* CCompetitorTable::Find(const QByteArray& regNo)
{
    const auto it = m_index.constFind(regNo);
    return it == m_index.constEnd() ? nullptr : &m_entries[size_t(*it)];
}

void CCompetitorTable::RemoveAll()
{
    m_entries.clear();
    m_index.clear();
}
