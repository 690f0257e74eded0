// The About box: the program's icon, name, version and notice, closed by OK, Esc or its close box.
#pragma once

#include "platform/framework/afxwin.h"

class CAboutDlg : public CDialog {
public:
    CAboutDlg();
    ~CAboutDlg() override;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    DECLARE_MESSAGE_MAP()
};
