/*
 * Opens the About box from the console window and waits until it closes.
 */
#include "app/TavrelDlg.h"
#include "dialogs/AboutDlg.h"

void CTavrelDlg::ShowAboutBox()
{
    CAboutDlg about(this);
    about.DoModal();
}
