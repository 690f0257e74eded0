// Toolbars 128 (standard) and 135 (video): button lists and their bitmap strips.
#include <span>

#include "res/pictures.h"
#include "res/resource.h"
#include "res/winres.h"

namespace {

// The button width times the number of images must equal the strip's width: 3 x 16 = 48 for the
// standard bar, 5 x 16 = 80 for the video bar.
constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 15;

// The separator uses up no image, so About takes the third one, at x = 32 in the strip.
constexpr UINT g_arrMainButtons[] = {ID_FILE_OPEN, ID_FILE_SAVE, ID_SEPARATOR, ID_APP_ABOUT};

constexpr UINT g_arrVideoButtons[] = {ID_VIDEO_PLAY, ID_VIDEO_STOP, ID_VIDEO_PREVIOUS, ID_VIDEO_NEXT,
                                      ID_VIDEO_REPEAT};

const ToolBarResource g_arrToolBars[] = {
    {IDR_MAINFRAME, kButtonWidth, kButtonHeight, g_arrMainButtons, g_xpmMainToolBar},
    {IDR_VIDEOTOOLBAR, kButtonWidth, kButtonHeight, g_arrVideoButtons, g_xpmVideoToolBar},
};

} // namespace

const ToolBarResource* FindToolBarResource(UINT nID)
{
    for (const ToolBarResource& toolBar : g_arrToolBars)
        if (toolBar.nID == nID)
            return &toolBar;
    return nullptr;
}
