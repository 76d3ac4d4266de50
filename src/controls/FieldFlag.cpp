/*
 * Marks a field by swapping its palette and tool tip, and keeps the originals as dynamic
 * properties on the widget itself. The saved palette doubles as the flag: while it exists, the
 * field counts as marked.
 */
#include "controls/FieldFlag.h"

#include <QPalette>
#include <QVariant>
#include <QWidget>

namespace {
// What the field had before it was marked, kept on the field itself.
constexpr const char* kPlainToolTip = "tavrelPlainToolTip";
constexpr const char* kPlainPalette = "tavrelPlainPalette";
} // namespace

bool isFieldFlagged(const QWidget* field) { return field->property(kPlainPalette).isValid(); }

void flagField(QWidget* field, const QString& why)
{
    const bool flagged = isFieldFlagged(field);
    if (why.isEmpty()) {
        if (!flagged)
            return;
        field->setPalette(field->property(kPlainPalette).value<QPalette>());
        field->setToolTip(field->property(kPlainToolTip).toString());
        // An invalid QVariant removes the property, so isFieldFlagged turns false.
        field->setProperty(kPlainPalette, QVariant());
        field->setProperty(kPlainToolTip, QVariant());
        return;
    }
    // Saved on the first mark only; a second reason would otherwise store the marked look as the
    // plain one.
    if (!flagged) {
        field->setProperty(kPlainPalette, QVariant::fromValue(field->palette()));
        field->setProperty(kPlainToolTip, field->toolTip());
        QPalette marked = field->palette();
        marked.setColor(QPalette::Base, QColor(QRgb(kFieldFlagRgb)));
        marked.setColor(QPalette::Text, Qt::black);
        field->setPalette(marked);
    }
    const QString plain = field->property(kPlainToolTip).toString();
    field->setToolTip(plain.isEmpty() ? why : why + QLatin1Char('\n') + plain);
}
