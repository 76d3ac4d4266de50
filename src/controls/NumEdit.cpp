#include "controls/NumEdit.h"
#include "sign/LeadingDigits.h"

#include <QKeyEvent>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <string>
#include <string_view>

CNumEdit::CNumEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &CNumEdit::onTextChanged);
}

namespace {

// Where the number of text starts (after white space) and where its digits start (after an
// optional sign).
struct NumberStart
{
    std::size_t number;
    std::size_t digits;
};

NumberStart numberStart(std::string_view text)
{
    const std::size_t number = skipCSpace(text, 0);
    const bool sign = number < text.size() && (text[number] == '+' || text[number] == '-');
    return {number, number + (sign ? 1 : 0)};
}

// Digits and nothing else after the sign, within the int range.
bool isCompleteInteger(std::string_view text)
{
    const NumberStart start = numberStart(text);
    // Read past INT_MIN's magnitude, so that a value beyond it shows.
    const DigitRun run = scanDigits(text, start.digits, std::uint64_t(INT_MAX) + 2);
    if (run.count == 0 || run.end != text.size())
        return false;
    const bool negative = text[start.number] == '-';
    return run.value <= (negative ? std::uint64_t(INT_MAX) + 1 : std::uint64_t(INT_MAX));
}

// Digits with at most one point among them (at least one digit), then an optional exponent
// with at least one digit, and nothing after it; the value must not overflow a double.
bool isCompleteDecimal(std::string_view text)
{
    const NumberStart start = numberStart(text);
    DigitRun run = scanDigits(text, start.digits, 0);
    std::size_t digits = run.count;
    if (run.end < text.size() && text[run.end] == '.') {
        run = scanDigits(text, run.end + 1, 0);
        digits += run.count;
    }
    if (digits == 0)
        return false;
    std::size_t end = run.end;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-'))
            ++exponent;
        run = scanDigits(text, exponent, 0);
        if (run.count == 0)
            return false;
        end = run.end;
    }
    if (end != text.size())
        return false;
    // Read in the "C" locale: in a locale with a decimal comma strtod would stop at the point
    // and never see an exponent that overflows. The text is checked whole, so it holds no NUL.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string number(text.substr(start.number));
    errno = 0;
    const double v = strtod_l(number.c_str(), nullptr, cLocale);
    return !(errno == ERANGE && std::isinf(v));
}

} // namespace

bool CNumEdit::IsCompleteNumber(const QString& text, int numberKind)
{
    if (text.isEmpty())
        return true;
    // The whole text is judged, not a C string: a pasted NUL would otherwise end the number
    // early and let whatever follows it through.
    const QByteArray b = text.toLatin1();
    const std::string_view all(b.constData(), std::size_t(b.size()));
    return numberKind == 0 ? isCompleteInteger(all) : isCompleteDecimal(all);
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
