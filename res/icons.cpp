// Icons 128 (the application, also shown in the About box) and 129 (the document).
#include "res/pictures.h"
#include "res/resource.h"
#include "res/winres.h"

namespace {

constexpr int kIconSize = 32;

const IconResource g_arrIcons[] = {
    {IDR_MAINFRAME, kIconSize, kIconSize, g_xpmMainIcon},
    {IDI_MENDODOC, kIconSize, kIconSize, g_xpmDocIcon},
};

} // namespace

const IconResource* FindIconResource(UINT nID)
{
    for (const IconResource& icon : g_arrIcons)
        if (icon.nID == nID)
            return &icon;
    return nullptr;
}
