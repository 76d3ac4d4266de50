/*
 * Lays out the About box from a fixed template and fills in its version and description when the
 * dialog is initialised, because the template leaves both texts empty.
 */
#include "dialogs/AboutDlg.h"

#include "TavrelVersion.h"

const DialogDef& AboutTemplate()
{
    using K = CtlKind;
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for every dialog made from it.
    static const DialogDef def{100,
                               "About Tavrel",
                               204,
                               67,
                               {
                                   {-1, K::IconStatic, "", 12, 14, 21, 20, 0, 128},
                                   {CAboutDlg::IDC_VERSION, K::Static, "", 38, 14, 119, 8, AlignLeft | NoPrefix},
                                   {CAboutDlg::IDC_DESCRIPTION, K::Static, "", 37, 29, 150, 8, AlignLeft},
                                   {IDOK, K::DefPushButton, "OK", 77, 46, 50, 14, TabStop},
                               }};
    return def;
}

CAboutDlg::CAboutDlg(QWidget* parent) : CDialogBase(AboutTemplate(), parent) {}

bool CAboutDlg::OnInitDialog()
{
    SetDlgItemText(IDC_VERSION, TAVREL_VERSION);
    SetDlgItemText(IDC_DESCRIPTION, "Race-track sign console for Linux");
    return true;
}
