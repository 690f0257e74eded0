// Keys and accelerators. A key press in a frame that matches an entry of the frame's
// accelerator table does not go to Qt: it becomes a WM_KEYDOWN (WM_SYSKEYDOWN with Alt) message
// for the focused window, which the main loop translates into the entry's command. Taken by the
// one-message pump instead, the key goes on to the window as a plain key and does nothing more.
#pragma once

#include <QWidget>

#include "platform/framework/winuser.h"
#include "res/winres.h"

namespace framework {

void InstallKeyFilter();
// The FVIRTKEY modifiers (FCONTROL, FSHIFT, FALT) a key message was posted with.
BYTE KeyModifiers(LPARAM lParam);
LPARAM KeyMessageFlags(BYTE fModifiers);
// The command of the first entry that matches the key message, or 0.
WORD MatchAccelerator(const AcceleratorTableResource& table, WPARAM vk, LPARAM lParam);
// Gives a key message to the widget as the key press it came from.
void DeliverKey(QWidget* pWidget, WPARAM vk, LPARAM lParam);
// The Qt key and modifiers of a virtual key and its FVIRTKEY modifiers.
int QtKey(WORD vk);
Qt::KeyboardModifiers QtModifiers(BYTE fModifiers);
// The text the key types with those modifiers (empty for keys that type none).
QString KeyText(WORD vk, BYTE fModifiers);

} // namespace framework
