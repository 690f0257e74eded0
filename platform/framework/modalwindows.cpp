#include "platform/framework/modalwindows.h"

#include <QCoreApplication>
#include <QDialog>
#include <QEvent>

namespace framework {
namespace {

// The window flags without a minimise or maximise box (kModalWindowFlags, Qt's own dialogs
// have no others) become the Motif hint that most window managers follow. Openbox keeps a
// minimise box on any dialog whatever that hint says, and leaves it off only the windows of a
// toolbar or a menu; so each dialog is named a toolbar first, the dialog type following it for
// window managers that go by the first type they know. It costs a dialog nothing else there:
// a modal window takes the focus whatever its type.
class ModalWindowRules : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* pObject, QEvent* pEvent) override
    {
        // The show event comes before the window is mapped: the window manager sees the type
        // from the start.
        if (pEvent->type() != QEvent::Show)
            return false;
        auto* pDialog = qobject_cast<QDialog*>(pObject);
        if (pDialog && pDialog->isWindow() && !pDialog->testAttribute(Qt::WA_X11NetWmWindowTypeToolBar))
            pDialog->setAttribute(Qt::WA_X11NetWmWindowTypeToolBar);
        return false;
    }
};

} // namespace

void InstallModalWindowRules()
{
    static ModalWindowRules* s_pRules = nullptr;
    if (s_pRules || !QCoreApplication::instance())
        return;
    s_pRules = new ModalWindowRules(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(s_pRules);
}

} // namespace framework
