#pragma once
#include <QByteArray>

#include <utility>

// The working text of a record and the field-taking rules of the feed: fields end at a comma
// (double quotes protect nothing), and a field counts only when some text follows its comma,
// so a record's last field is never taken this way.
class CFieldCursor
{
public:
    explicit CFieldCursor(const QByteArray& line) : m_w(line) {}

    // The text before the first comma; the rest becomes the working text. Without a comma the
    // field is empty and the working text stays as it is.
    QByteArray Take()
    {
        const qsizetype comma = m_w.indexOf(',');
        if (comma < 0)
            return {};
        QByteArray field = m_w.left(comma);
        m_w.remove(0, comma + 1);
        return field;
    }
    // Takes a field and reports whether it is used: only when its comma is there and some text
    // follows it. A used field is stored in out; an unused one leaves out as it was.
    bool TakeUsed(QByteArray& out)
    {
        const qsizetype comma = m_w.indexOf(',');
        if (comma < 0)
            return false; // no comma: nothing is taken, the text stays
        QByteArray field = m_w.left(comma);
        m_w.remove(0, comma + 1);
        if (m_w.isEmpty())
            return false;
        out = std::move(field);
        return true;
    }
    // Drops the text up to and including the first comma (nothing without one).
    void SkipPastComma()
    {
        const qsizetype comma = m_w.indexOf(',');
        if (comma >= 0)
            m_w.remove(0, comma + 1);
    }
    const QByteArray& Rest() const { return m_w; }

private:
    QByteArray m_w;
};
