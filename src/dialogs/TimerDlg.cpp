/*
 * Lays out the race-length dialog and turns its three edits into numbers when the operator presses
 * OK. OnOK alone writes m_result, so Result() gives zeros until then.
 */
#include "dialogs/TimerDlg.h"

#include "sign/SignFormat.h"

namespace {
// An empty field counts as 0, as does one too long to be a number a clock can hold.
double fieldValue(const QByteArray& text)
{
    double value = 0.0;
    // The parsed value counts only when RaceTimeSeconds succeeds; on failure 0 is returned
    // whatever value holds.
    return RaceTimeSeconds(text, value) ? value : 0.0;
}
} // namespace

const DialogDef& TimerTemplate()
{
    using K = CtlKind;
    // Built on the first call and kept, so the returned reference stays valid.
    static const DialogDef def{
        163,
        "Timer",
        157,
        46,
        {
            {IDOK, K::DefPushButton, "OK", 100, 7, 50, 14, TabStop},
            {IDCANCEL, K::PushButton, "Cancel", 100, 24, 50, 14, TabStop},
            {CDlgTimer::IDC_HOURS, K::Edit, "", 16, 23, 14, 12, DigitsOnly | AutoHScroll | Border | TabStop},
            {CDlgTimer::IDC_MINUTES, K::Edit, "", 41, 23, 14, 12, DigitsOnly | AutoHScroll | Border | TabStop},
            {CDlgTimer::IDC_SECONDS, K::Edit, "", 66, 23, 14, 12, DigitsOnly | AutoHScroll | Border | TabStop},
            {-1, K::Static, "Hr", 20, 12, 8, 8, AlignLeft},
            {-1, K::Static, "Min", 42, 12, 12, 8, AlignLeft},
            {-1, K::Static, "Sec", 65, 12, 14, 8, AlignLeft},
        }};
    return def;
}

CDlgTimer::CDlgTimer(QWidget* parent) : CDialogBase(TimerTemplate(), parent) {}

void CDlgTimer::OnOK()
{
    // Each field is converted separately; nothing here carries minutes over 59 into hours.
    m_result.hours = fieldValue(GetDlgItemText(IDC_HOURS));
    m_result.minutes = fieldValue(GetDlgItemText(IDC_MINUTES));
    m_result.seconds = fieldValue(GetDlgItemText(IDC_SECONDS));
    EndDialog(IDOK);
}
