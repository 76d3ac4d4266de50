#pragma once
#include <QByteArray>
#include <QHash>
#include <vector>

// One competitor of the feed.
struct T_MapTable
{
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
//
// Bounds: a feed that announces ever new numbers, or fields of any length, must not take the
// console's memory with it. The table holds at most MaxCompetitors numbers, far more than any
// field of cars or runners, and no field longer than MaxField bytes, far longer than any
// registration number, car number or lap time. What lies beyond is dropped, never cut short: an
// announcement with a number or car number too long, or one more number than fits, is not
// stored (the competitor stays unknown, as before its announcement), and a lap time too long
// leaves the competitor without one. A cut number could alias another one that shares its
// first MaxField bytes; an unstored one is simply not found.
class CCompetitorTable
{
public:
    static constexpr int MaxCompetitors = 10000;
    static constexpr qsizetype MaxField = 64;

    // False when the announcement is dropped (a number already present is no drop).
    bool Add(const QByteArray& regNo, const QByteArray& carNo);
    // Null when the number is not in the table.
    const T_MapTable* Find(const QByteArray& regNo) const;
    // The lap time of the number's entry; nothing when the number is not in the table.
    void SetLapTime(const QByteArray& regNo, const QByteArray& lapTime);
    void RemoveAll();
    // Entries in arrival order (one per distinct registration number).
    const std::vector<T_MapTable>& Entries() const { return m_entries; }
    int GetSize() const { return int(m_entries.size()); }

private:
    std::vector<T_MapTable> m_entries;
    QHash<QByteArray, int> m_index;
};
