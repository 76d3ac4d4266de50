#pragma once
#include "platform/DialogTemplate.h"

class QWidget;

// The widgets of the template kinds this folder owns: a CLedButton for LedButton (showing the
// template's text), a CNumEdit for NumEdit, a RaceTimeEdit for TimeEdit; nullptr for every
// other kind. A dialog whose
// template uses these kinds passes this to CDialogBase.
QWidget* makeLampOrNumberEdit(const ControlDef& c, QWidget* parent);
