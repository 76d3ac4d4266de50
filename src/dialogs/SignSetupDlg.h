#pragma once
#include "platform/DialogBase.h"
#include "settings/SettingsKeys.h" // kMaxTotalPos, the bound of "TotalPos"

// The "Setup" dialog (template 143): positions, laps digits, lap zero, automatic flags. The
// caller fills the four values, runs the dialog and reads them back after OK.
class CDlgSignSetup : public CDialogBase
{
    Q_OBJECT
public:
    enum { IDC_TOTAL_POS = 1038, IDC_TOTAL_DIGITS = 1063, IDC_SHOW_LAP_ZERO = 1069, IDC_AUTO_FLAG_OFF = 1071 };

    explicit CDlgSignSetup(QWidget* parent = nullptr);

    int m_nTotalPos = 0;
    int m_nTotalDigits = 0;
    bool m_bShowLapZero = false;
    bool m_bAutoFlagOff = false;

    static const DialogDef& Template143();

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnChangeTotalDigits();
};
