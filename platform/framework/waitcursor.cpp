/*
 * Keeps at most one entry per object on Qt's stack of override cursors: Restore pushes or changes
 * it, and the destructor pops it.
 */
#include "platform/framework/waitcursor.h"

#include <QCursor>
#include <QGuiApplication>

CWaitCursor::CWaitCursor() { Restore(); }

CWaitCursor::~CWaitCursor()
{
    if (m_bShown)
        QGuiApplication::restoreOverrideCursor();
}

void CWaitCursor::Restore()
{
    if (!QGuiApplication::instance())
        return;
    if (m_bShown)
        QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    else
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    m_bShown = true;
}
