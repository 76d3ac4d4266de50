#pragma once
#include <QByteArray>
#include <QHash>
#include <vector>

// One competitor of the feed.
struct T_MapTable {
    QByteArray strRegNo;
    QByteArray strCarNo;
    QByteArray strLapTime;
};

// Registration number -> car number and last lap time, as announced by the feed. Only the
// first entry for a number is ever read or updated, so a later announcement of the same number
// changes nothing until the table is emptied; keys are exact and case-sensitive, and the empty
// key is a valid one. Real feeds repeat every competitor record on each refresh, so the table
// keeps only the first entry per number (the later ones could never be seen) and looks numbers
// up by hash: a long race neither grows the table nor slows each record down.
class CCompetitorTable
{
public:
    void Add(const QByteArray& regNo, const QByteArray& carNo);
    // Null when the number is not in the table.
    const T_MapTable* Find(const QByteArray& regNo) const;
    T_MapTable* Find(const QByteArray& regNo);
    void RemoveAll();
    // Entries in arrival order (one per distinct registration number).
    const std::vector<T_MapTable>& Entries() const { return m_entries; }
    int GetSize() const { return int(m_entries.size()); }

private:
    std::vector<T_MapTable> m_entries;
    QHash<QByteArray, int> m_index;
};
