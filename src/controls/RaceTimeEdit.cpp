#include "controls/RaceTimeEdit.h"
#include "controls/FieldFlag.h"
#include "sign/SignFormat.h"

#include <QKeyEvent>

namespace {
// Empty, or a time the console sends.
bool readable(const QString& text)
{
    double seconds = 0;
    return text.isEmpty() || ReadRaceTime(text.toLatin1(), seconds);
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

void RaceTimeEdit::judge() { flagField(this, readable(text()) ? QString() : refusalText(text())); }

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
        flagField(this, readable(text) ? QString() : refusalText(text));
}
