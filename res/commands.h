// The command set: every command a menu item, accelerator or toolbar button can send, with the
// class that carries it out. Prompts and tips are the commands' strings (LoadStringResource).
#pragma once

#include <span>

#include "platform/win32/windef.h"

enum class CommandOwner {
    View,         // CMendoView
    MainFrame,    // CMainFrame
    Application,  // CMendoApp
    Framework,    // the framework's application or frame (File New, Exit, the bar toggles)
    Nobody,       // reachable by an accelerator only, handled by nothing: always disabled
};

struct CommandInfo {
    UINT nID;
    const char* pszSymbol;  // the id's name, for messages of tests and diagnostics
    CommandOwner owner;
};

std::span<const CommandInfo> CommandTable();
// The entry of the command, or nullptr when the program has no such command.
const CommandInfo* FindCommand(UINT nID);
