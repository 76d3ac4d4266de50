/*
 * Turns a template control's kind into a new widget with the given parent; a lamp also gets its
 * text, with a null text shown as empty.
 */
#include "controls/ControlMaker.h"
#include "controls/LedButton.h"
#include "controls/NumEdit.h"
#include "controls/RaceTimeEdit.h"

QWidget* makeLampOrNumberEdit(const ControlDef& c, QWidget* parent)
{
    switch (c.kind) {
    case CtlKind::LedButton: {
        auto* led = new CLedButton(parent);
        led->SetText(QString::fromLatin1(c.text ? c.text : ""));
        return led;
    }
    case CtlKind::NumEdit: return new CNumEdit(parent);
    case CtlKind::TimeEdit: return new RaceTimeEdit(parent);
    default: return nullptr;
    }
}
