/*
 * Declares the About dialog, which does its own set-up in OnInitDialog.
 */
#pragma once
#include "platform/DialogBase.h"

// The About box (dialog 100).
class CAboutDlg : public CDialogBase
{
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
};
