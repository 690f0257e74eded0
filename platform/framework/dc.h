// Device contexts: drawing into a window's surface.
//
// Each window that paints keeps an image of its client area (its surface) and a region that
// needs painting. A CPaintDC draws into the surface, clipped to that region, and on destruction
// puts what it drew on the screen at once. GetSafeHdc gives the GDI handle the program's own
// drawing code (CDib::Draw) takes.
#pragma once

#include <memory>

#include "platform/framework/geometry.h"
#include "platform/framework/object.h"
#include "platform/framework/winuser.h"
#include "platform/win32/gdi.h"

class CWnd;

namespace framework {
class PaintDevice;
}

class CDC : public CObject {
public:
    CDC();
    ~CDC() override;

    // nullptr when the context draws nowhere.
    HDC GetSafeHdc() const;
    HDC m_hDC = nullptr;

    // A one-pixel outline around columns x..x+cx-1 and rows y..y+cy-1: the top and left sides in
    // clrTopLeft, the bottom and right sides in clrBottomRight. The top-right and bottom-left
    // corner pixels belong to the bottom and right sides.
    void Draw3dRect(int x, int y, int cx, int cy, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void Draw3dRect(LPCRECT lpRect, COLORREF clrTopLeft, COLORREF clrBottomRight);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF clr);
    void FillSolidRect(LPCRECT lpRect, COLORREF clr);
    int SetStretchBltMode(int nStretchMode);

    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

protected:
    void Attach(std::unique_ptr<framework::PaintDevice> pDevice);
    framework::PaintDevice* Device() const { return m_pDevice.get(); }

private:
    std::unique_ptr<framework::PaintDevice> m_pDevice;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;  // TRUE when the background was erased for this paint
    RECT rcPaint;
};

// Paints the part of a window that needs painting: opening it takes the region (erasing it
// first when an erase was asked) and marks it painted; closing it shows the result.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

    PAINTSTRUCT m_ps{};

protected:
    HWND m_hWnd;
};
