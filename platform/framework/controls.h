// The controls of a dialog built from a template: edits, buttons, group boxes and statics, each
// a window with its id, so GetDlgItem finds it and SetWindowText / GetWindowText reach it.
#pragma once

#include <QDialog>

#include "platform/framework/window.h"
#include "res/winres.h"

class CWnd;

namespace framework {

// The dialog window: Esc and the close box become IDCANCEL commands for the dialog.
class DialogWidget : public QDialog {
public:
    explicit DialogWidget(QWidget* pOwner);
    void reject() override;

protected:
    void closeEvent(QCloseEvent* pEvent) override;
};

class DialogWindow : public Window {
public:
    explicit DialogWindow(DialogWidget* pWidget) : Window(pWidget) {}
    DialogWidget* dialog() const { return static_cast<DialogWidget*>(widget()); }
};

// The widget of a template control, placed in pDialog at its pixel rectangle.
QWidget* CreateControlWidget(const DialogItemTemplate& item, QWidget* pDialog, const QRect& rc);
// The window object of a control widget.
std::unique_ptr<Window> CreateControlWindow(const DialogItemTemplate& item, QWidget* pWidget);

// Dialog units of a template font, as Win32 measures them: the average width of the letters and
// the height of a line.
struct DialogUnits {
    int cxBase;
    int cyBase;
    int X(int n) const { return (n * cxBase + 2) / 4; }
    int Y(int n) const { return (n * cyBase + 4) / 8; }
};
DialogUnits MeasureDialogUnits(const QFont& font);
// The font a template names; "MS Shell Dlg" is the desktop's dialog font, here the
// application's font at the template's size.
QFont DialogFont(const DialogTemplate& tmpl);

} // namespace framework
