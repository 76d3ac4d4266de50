#pragma once
#include "platform/DialogBase.h"
#include "settings/SettingsKeys.h" // kMaxTotalPos, the bound of "TotalPos"

// The sign's setup as the Setup dialog opens with it and as the operator leaves it.
struct SignSetupValues
{
    int totalPositions = 0;
    int totalDigits = 0;
    bool showLapZero = false;
    bool autoFlagOff = false;
};

// The "Setup" dialog (template 143): positions, laps digits, lap zero, automatic flags. It
// opens on the values it is given; after OK, Result() holds the operator's.
class CDlgSignSetup : public CDialogBase
{
    Q_OBJECT
public:
    enum { IDC_TOTAL_POS = 1038, IDC_TOTAL_DIGITS = 1063, IDC_SHOW_LAP_ZERO = 1069, IDC_AUTO_FLAG_OFF = 1071 };

    explicit CDlgSignSetup(const SignSetupValues& initial = {}, QWidget* parent = nullptr);

    const SignSetupValues& Result() const { return m_values; }

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void OnChangeTotalDigits();

    SignSetupValues m_values;
};

// Template 143.
const DialogDef& SignSetupTemplate();
