// Accelerator table 128. The copy, cut, paste, undo and pane entries name commands that nothing
// in the program handles, so the framework keeps them disabled and the keys do nothing.
#include "res/resource.h"
#include "res/winres.h"

namespace {

constexpr BYTE kKey = FVIRTKEY | FNOINVERT;

constexpr ACCEL g_arrMainAccelerators[] = {
    {kKey | FCONTROL, 'C', ID_EDIT_COPY},
    {kKey | FCONTROL, VK_INSERT, ID_EDIT_COPY},
    {kKey | FSHIFT, VK_DELETE, ID_EDIT_CUT},
    {kKey | FCONTROL, 'X', ID_EDIT_CUT},
    {kKey | FCONTROL, 'V', ID_EDIT_PASTE},
    {kKey | FSHIFT, VK_INSERT, ID_EDIT_PASTE},
    {kKey | FALT, VK_BACK, ID_EDIT_UNDO},
    {kKey | FCONTROL, 'Z', ID_EDIT_UNDO},
    {kKey | FCONTROL, 'N', ID_FILE_NEW},
    {kKey | FCONTROL, 'O', ID_FILE_OPEN},
    {kKey | FCONTROL, 'S', ID_FILE_SAVE},
    {kKey, VK_F6, ID_NEXT_PANE},
    {kKey | FSHIFT, VK_F6, ID_PREV_PANE},
    {kKey | FCONTROL, 'P', ID_EDIT_PLAY},
    {kKey | FCONTROL, 'T', ID_EDIT_STOP},
    {kKey | FCONTROL, 'I', ID_EDIT_PREVIOUS},
    {kKey | FCONTROL, 'E', ID_EDIT_NEXT},
    {kKey | FCONTROL, 'R', ID_EDIT_REPEAT},
};

constexpr AcceleratorTableResource g_accelMain = {IDR_MAINFRAME, g_arrMainAccelerators};

} // namespace

const AcceleratorTableResource* FindAcceleratorTable(UINT nID)
{
    return nID == g_accelMain.nID ? &g_accelMain : nullptr;
}
