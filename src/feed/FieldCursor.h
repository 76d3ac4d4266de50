#pragma once
#include <QByteArray>

#include <utility>

// The working text of a record and the field-taking rules of the feed: fields end at a comma
// (double quotes protect nothing), and a field counts only when some text follows its comma,
// so a record's last field is never taken this way.
class FieldCursor
{
public:
    explicit FieldCursor(const QByteArray& line) : m_text(line) {}

    // The text before the first comma; the rest becomes the working text. Without a comma the
    // field is empty and the working text stays as it is.
    QByteArray take()
    {
        const qsizetype comma = m_text.indexOf(',');
        if (comma < 0)
            return {};
        QByteArray field = m_text.left(comma);
        m_text.remove(0, comma + 1);
        return field;
    }
    // Takes a field and reports whether it is used: only when its comma is there and some text
    // follows it. A used field is stored in out; an unused one leaves out as it was.
    bool takeUsed(QByteArray& out)
    {
        const qsizetype comma = m_text.indexOf(',');
        if (comma < 0)
            return false; // no comma: nothing is taken, the text stays
        QByteArray field = m_text.left(comma);
        m_text.remove(0, comma + 1);
        if (m_text.isEmpty())
            return false;
        out = std::move(field);
        return true;
    }
    // Drops the text up to and including the first comma (nothing without one).
    void skipPastComma()
    {
        const qsizetype comma = m_text.indexOf(',');
        if (comma >= 0)
            m_text.remove(0, comma + 1);
    }
    const QByteArray& rest() const { return m_text; }

private:
    QByteArray m_text;
};
