#include "dialogs/SignSetupDlg.h"
#include "platform/Hooks.h"
#include "sign/SignFormat.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {
bool validDigits(int n) { return n >= 1 && n <= 3; }
} // namespace

const DialogDef& SignSetupTemplate()
{
    using K = CtlKind;
    static const DialogDef def{
        143,
        "Setup",
        186,
        74,
        {
            {IDOK, K::DefPushButton, "OK", 129, 7, 50, 14, TabStop},
            {IDCANCEL, K::PushButton, "Cancel", 129, 24, 50, 14, TabStop},
            {CDlgSignSetup::IDC_TOTAL_POS, K::Edit, "", 65, 7, 37, 14,
             DigitsOnly | AlignCenter | AutoHScroll | Border | TabStop},
            {-1, K::Static, "Total Positions:", 7, 10, 49, 8, AlignRight | VCenter | GroupStart},
            {-1, K::Static, "Total Laps Digits:", 9, 27, 55, 8, AlignLeft | GroupStart},
            {CDlgSignSetup::IDC_TOTAL_DIGITS, K::Edit, "", 65, 25, 37, 14, DigitsOnly | AlignCenter | Border | TabStop},
            {CDlgSignSetup::IDC_SHOW_LAP_ZERO, K::CheckBox, "Show Lap 0", 10, 43, 53, 10, TabStop},
            {CDlgSignSetup::IDC_AUTO_FLAG_OFF, K::CheckBox, "Disable Automatic Flags", 11, 56, 92, 10, TabStop},
        }};
    return def;
}

CDlgSignSetup::CDlgSignSetup(const SignSetupValues& initial, QWidget* parent)
    : CDialogBase(SignSetupTemplate(), parent), m_values(initial)
{
    Route(IDC_TOTAL_DIGITS, Ev::TextChanged, [this](int) { OnChangeTotalDigits(); });
}

bool CDlgSignSetup::OnInitDialog()
{
    SetDlgItemText(IDC_TOTAL_POS, QByteArray::number(m_values.totalPositions));
    SetDlgItemText(IDC_TOTAL_DIGITS, QByteArray::number(m_values.totalDigits));
    CheckDlgButton(IDC_SHOW_LAP_ZERO, m_values.showLapZero);
    CheckDlgButton(IDC_AUTO_FLAG_OFF, m_values.autoFlagOff);
    return true;
}

// Every change of the digits field is checked at once, also the dialog's own: a count outside
// 1 to 3 is refused and the value the dialog opened with comes back (not the last valid one).
// An opening value that is itself out of range (only a hand-edited settings file gives one)
// would be refused again as soon as it is put back, over and over; 3, the laps field of a
// standard sign, is put back instead.
void CDlgSignSetup::OnChangeTotalDigits()
{
    if (validDigits(LeadingInt(GetDlgItemText(IDC_TOTAL_DIGITS))))
        return;
    TvMessageBox(this, "Total Digits Must be 1, 2 or 3");
    SetDlgItemText(IDC_TOTAL_DIGITS, QByteArray::number(validDigits(m_values.totalDigits) ? m_values.totalDigits : 3));
}

// Total positions has no rule of its own while typing; on OK it is held to 0..kMaxTotalPos.
void CDlgSignSetup::OnOK()
{
    m_values.totalPositions = qBound(0, LeadingInt(GetDlgItemText(IDC_TOTAL_POS)), kMaxTotalPos);
    m_values.totalDigits = LeadingInt(GetDlgItemText(IDC_TOTAL_DIGITS));
    m_values.showLapZero = IsDlgButtonChecked(IDC_SHOW_LAP_ZERO);
    m_values.autoFlagOff = IsDlgButtonChecked(IDC_AUTO_FLAG_OFF);
    EndDialog(IDOK);
}
