#pragma once
#include "platform/DialogBase.h"

// The "Timer" dialog (template 163): the race length of the countdown in hours, minutes and
// seconds. The edits open empty; OK fills the three values, an empty field counting as 0.
class CDlgTimer : public CDialogBase
{
    Q_OBJECT
public:
    enum { IDC_HOURS = 1055, IDC_MINUTES = 1057, IDC_SECONDS = 1058 };

    explicit CDlgTimer(QWidget* parent = nullptr);

    double m_dHours = 0.0;
    double m_dMinutes = 0.0;
    double m_dSeconds = 0.0;

    static const DialogDef& Template163();

protected:
    void OnOK() override;
};
