#include "platform/IpAddressCtrl.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("field%1").arg(i));
        e->setAlignment(Qt::AlignCenter);
        e->setMaxLength(3);
        e->setValidator(new QIntValidator(0, 255, e));
        e->installEventFilter(this);
        m_fields[i] = e;
        lay->addWidget(e);
        if (i < 3) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setAlignment(Qt::AlignCenter);
            lay->addWidget(dot);
        }
        connect(e, &QLineEdit::textEdited, this, [this, i](const QString& t) { onEdited(i, t); });
    }
    setFocusProxy(m_fields[0]);
}

void CIpAddressCtrl::onEdited(int i, const QString& text)
{
    if (i == m_nNoteField)
        setNote(-1, QString());
    if (text.toInt() > 255) {
        // The field takes three digits, so 256 to 999 get here: the highest number, and a word.
        m_fields[i]->setText(QStringLiteral("255"));
        setNote(i, QStringLiteral("%1 is not an address number (0 to 255): 255 was put in its place.").arg(text));
    }
    if (text.size() == 3 && i < 3) {
        m_fields[i + 1]->setFocus();
        m_fields[i + 1]->selectAll();
    }
}

void CIpAddressCtrl::setNote(int field, const QString& note)
{
    m_nNoteField = field;
    if (note == m_strNote)
        return;
    m_strNote = note;
    emit noteChanged(m_strNote);
}

QByteArray CIpAddressCtrl::GetText() const
{
    QByteArray out;
    for (int i = 0; i < 4; ++i) {
        if (i)
            out += '.';
        const int v = qBound(0, m_fields[i]->text().toInt(), 255);
        out += QByteArray::number(v);
    }
    return out;
}

void CIpAddressCtrl::SetText(const QByteArray& text)
{
    const QList<QByteArray> parts = text.split('.');
    bool valid = parts.size() == 4;
    for (const QByteArray& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        valid = valid && ok && v >= 0 && v <= 255;
    }
    for (int i = 0; i < 4; ++i)
        m_fields[i]->setText(valid ? QString::number(parts[i].toInt()) : QString());
    setNote(-1, QString());
}

bool CIpAddressCtrl::eventFilter(QObject* watched, QEvent* event)
{
    // A dot moves on to the next number, as in any address entry.
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // A digit a full number cannot take (the field holds three digits at most) is refused
        // with a word rather than dropped.
        for (int i = 0; i < 4; ++i) {
            QLineEdit* field = m_fields[i];
            if (watched == field && ke->text().size() == 1 && ke->text().at(0).isDigit() &&
                field->text().size() >= field->maxLength() && !field->hasSelectedText()) {
                setNote(i, QStringLiteral("An address number has at most three digits: the %1 typed after %2 was not "
                                          "taken.")
                               .arg(ke->text(), field->text()));
                return true;
            }
        }
        if (ke->text() == QLatin1String(".")) {
            // A dot ends a number. In an empty field it is ignored, so the dot typed after a
            // three-digit number (which already moved on by itself) does not skip a field.
            for (int i = 0; i < 3; ++i)
                if (watched == m_fields[i] && !m_fields[i]->text().isEmpty()) {
                    m_fields[i + 1]->setFocus();
                    m_fields[i + 1]->selectAll();
                    return true;
                }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
