#include "controls/NumEdit.h"

#include <QKeyEvent>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>

CNumEdit::CNumEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &CNumEdit::onTextChanged);
}

bool CNumEdit::IsCompleteNumber(const QString& text, int numberKind)
{
    if (text.isEmpty())
        return true;
    const QByteArray b = text.toLatin1();
    const char* s = b.constData();
    // The whole text is judged, not a C string: a pasted NUL would otherwise end the number
    // early and let whatever follows it through.
    const char* const end = s + b.size();
    const char* p = s;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    const char* numStart = p;
    if (*p == '+' || *p == '-')
        ++p;
    int digits = 0;
    if (numberKind == 0) {
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++digits;
        }
        if (digits == 0 || p != end)
            return false;
        errno = 0;
        const long long v = std::strtoll(numStart, nullptr, 10);
        return errno != ERANGE && v >= INT_MIN && v <= INT_MAX;
    }
    bool point = false;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9')
            ++digits;
        else if (*p == '.' && !point)
            point = true;
        else
            break;
    }
    if (digits == 0)
        return false;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-')
            ++p;
        int expDigits = 0;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (p != end)
        return false;
    // Read in the "C" locale: in a locale with a decimal comma strtod would stop at the point
    // and never see an exponent that overflows.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    errno = 0;
    const double v = strtod_l(numStart, nullptr, cLocale);
    return !(errno == ERANGE && std::isinf(v));
}

void CNumEdit::keyPressEvent(QKeyEvent* event)
{
    const QString t = event->text();
    if (!t.isEmpty()) {
        const ushort c = t.at(0).unicode();
        // Backspace, Tab, line feed and Escape are left to the normal handling; any other
        // character first remembers what to go back to if the result is refused.
        if (c != 8 && c != 9 && c != 10 && c != 27) {
            m_strLastGood = text();
            if (hasSelectedText())
                m_dwLastSel = {selectionStart(), selectionEnd()};
            else
                m_dwLastSel = {cursorPosition(), cursorPosition()};
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CNumEdit::onTextChanged(const QString& text)
{
    if (m_bRestoring)
        return;
    if (IsCompleteNumber(text, m_nNumberKind)) {
        m_strLastGood = text;
        return;
    }
    m_bRestoring = true;
    setText(m_strLastGood);
    m_bRestoring = false;
    const int len = int(m_strLastGood.size());
    const int start = qBound(0, m_dwLastSel.first, len);
    const int end = qBound(0, m_dwLastSel.second, len);
    if (end > start)
        setSelection(start, end - start);
    else
        setCursorPosition(start);
}
