#pragma once
#include "platform/DialogBase.h"

// The About box (dialog 100): the program's version and what it is.
class CAboutDlg : public CDialogBase
{
    Q_OBJECT
public:
    enum { IDC_VERSION = 1070, IDC_DESCRIPTION = 1071 };

    explicit CAboutDlg(QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
};

// Template 100.
const DialogDef& AboutTemplate();
