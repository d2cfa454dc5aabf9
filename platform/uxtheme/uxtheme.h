// The visual-styles module "UXTHEME.DLL": the theme calls programs bind at
// run time (LoadLibrary, GetProcAddress), over the framework's drawing
// layer and a theme of our own. Only the class "Button" has a theme: push
// buttons, radio buttons, check boxes and group boxes in their states.
// While the desktop draws in the classic style (afx::SetVisualStyles) the
// application is not themed and no theme opens.
#pragma once

#include "platform/afx/drawing/gdi.h"
#include "platform/afx/drawing/image_list.h"

typedef void* HTHEME;
typedef int32_t HRESULT;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80070006u);

// Parts and states of the class "Button".
inline constexpr int BP_PUSHBUTTON = 1;
inline constexpr int BP_RADIOBUTTON = 2;
inline constexpr int BP_CHECKBOX = 3;
inline constexpr int BP_GROUPBOX = 4;
inline constexpr int PBS_NORMAL = 1;
inline constexpr int PBS_HOT = 2;
inline constexpr int PBS_PRESSED = 3;
inline constexpr int PBS_DISABLED = 4;
inline constexpr int PBS_DEFAULTED = 5;
// Radio buttons and check boxes: 1-4 unchecked, 5-8 checked (check boxes
// 9-12 mixed), each run normal, hot, pressed, disabled.
inline constexpr int CBS_UNCHECKEDNORMAL = 1;
inline constexpr int CBS_CHECKEDNORMAL = 5;
inline constexpr int CBS_MIXEDNORMAL = 9;

// The theme's colours (COLORREF).
inline constexpr COLORREF kThemeFrame = RGB(0x1C, 0x51, 0x80);
inline constexpr COLORREF kThemeFrameDisabled = RGB(0xCA, 0xC8, 0xBB);
inline constexpr COLORREF kThemeFace = RGB(0xFF, 0xFF, 0xFF);
inline constexpr COLORREF kThemeFaceHot = RGB(0xFF, 0xF0, 0xCF);
inline constexpr COLORREF kThemeFacePressed = RGB(0xB0, 0xB0, 0xA7);
inline constexpr COLORREF kThemeFaceDisabled = RGB(0xF4, 0xF4, 0xF4);
inline constexpr COLORREF kThemeMark = RGB(0x21, 0xA1, 0x21);
inline constexpr COLORREF kThemeMarkDisabled = RGB(0xCA, 0xC8, 0xBB);
inline constexpr COLORREF kThemeButtonFace = RGB(0xF4, 0xF4, 0xF0);
inline constexpr COLORREF kThemeButtonFramePressed = RGB(0x00, 0x3C, 0x74);
inline constexpr COLORREF kThemeDefaultRing = RGB(0x69, 0x82, 0xEE);
inline constexpr COLORREF kThemeGroupFrame = RGB(0xD0, 0xD0, 0xBF);
inline constexpr COLORREF kThemeText = RGB(0x00, 0x00, 0x00);
inline constexpr COLORREF kThemeTextDisabled = RGB(0xA1, 0xA1, 0x92);

extern "C" {
HTHEME OpenThemeData(HWND window, const wchar_t* classList);
HRESULT CloseThemeData(HTHEME theme);
HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int partId, int stateId, const RECT* rect, const RECT* clip);
HRESULT DrawThemeText(HTHEME theme, HDC dc, int partId, int stateId, const wchar_t* text, int count, DWORD textFlags,
                      DWORD textFlags2, const RECT* rect);
HRESULT GetThemeBackgroundContentRect(HTHEME theme, HDC dc, int partId, int stateId, const RECT* bounds,
                                      RECT* content);
HRESULT DrawThemeEdge(HTHEME theme, HDC dc, int partId, int stateId, const RECT* rect, UINT edge, UINT flags,
                      RECT* content);
HRESULT DrawThemeIcon(HTHEME theme, HDC dc, int partId, int stateId, const RECT* rect, HIMAGELIST images,
                      int imageIndex);
BOOL IsAppThemed();
}
