#pragma once
#include "platform/DialogBase.h"

// The race length the operator typed in the Timer dialog.
struct TimerLength
{
    double hours = 0.0;
    double minutes = 0.0;
    double seconds = 0.0;
};

// The "Timer" dialog (template 163): the race length of the countdown in hours, minutes and
// seconds. The edits open empty; after OK, Result() holds the three values, an empty field
// counting as 0.
class CDlgTimer : public CDialogBase
{
    Q_OBJECT
public:
    enum { IDC_HOURS = 1055, IDC_MINUTES = 1057, IDC_SECONDS = 1058 };

    explicit CDlgTimer(QWidget* parent = nullptr);

    const TimerLength& Result() const { return m_result; }

protected:
    void OnOK() override;

private:
    TimerLength m_result;
};

// Template 163.
const DialogDef& TimerTemplate();
