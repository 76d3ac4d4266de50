#include "controls/RaceTimeEdit.h"
#include "controls/FieldFlag.h"
#include "sign/SignFormat.h"

#include <QKeyEvent>

namespace {
// Why the console does not send the text: empty for a time it sends (or an empty field).
QString refusal(const QString& text)
{
    double seconds = 0;
    if (text.isEmpty() || ReadSignRaceTime(text.toLatin1(), seconds))
        return {};
    if (ReadRaceTime(text.toLatin1(), seconds))
        return RaceTimeEdit::beyondSignText(text);
    return RaceTimeEdit::refusalText(text);
}
} // namespace

RaceTimeEdit::RaceTimeEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::textChanged, this, &RaceTimeEdit::onTextChanged);
}

QString RaceTimeEdit::refusalText(const QString& text)
{
    return QStringLiteral("\"%1\" is not a race time and is not sent to the sign.").arg(text);
}

QString RaceTimeEdit::beyondSignText(const QString& text)
{
    return QStringLiteral(
               "\"%1\" is longer than the sign's clock can show (99:59 hours and minutes at most) and is "
               "not sent to the sign.")
        .arg(text);
}

void RaceTimeEdit::judge() { flagField(this, refusal(text())); }

bool RaceTimeEdit::isFlagged() const { return isFieldFlagged(this); }

void RaceTimeEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        judge();
    QLineEdit::keyPressEvent(event);
}

void RaceTimeEdit::focusOutEvent(QFocusEvent* event)
{
    judge();
    QLineEdit::focusOutEvent(event);
}

void RaceTimeEdit::onTextChanged(const QString& text)
{
    // While flagged the note follows the text, and goes once the text reads as a time. An
    // unflagged field is judged only where the console reads it: half a time typed is no error.
    if (isFlagged())
        flagField(this, refusal(text));
}
