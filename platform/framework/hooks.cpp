/*
 * Keeps one unowned pointer to the installed hooks; a modal interaction goes through them, or runs
 * its own fnRun when the pointer is null.
 */
#include "platform/framework/hooks.h"

#include <utility>

namespace framework {
namespace {
Hooks* g_pHooks = nullptr;
} // namespace

Hooks* Hooks::Current() { return g_pHooks; }

Hooks* Hooks::Install(Hooks* pHooks) { return std::exchange(g_pHooks, pHooks); }

int RunModal(ModalInteraction& interaction)
{
    if (Hooks* pHooks = Hooks::Current())
        return pHooks->RunModal(interaction);
    return interaction.fnRun();
}

} // namespace framework
