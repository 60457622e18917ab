#pragma once
// The native side of the main window on Windows. Qt creates and paints the top-level window;
// NativeFrame adds what Qt does not do the way this program wants it:
//   - attach() takes on the new, still hidden window: applies the title-bar theme and cloaks it,
//     so that showing it puts nothing on screen yet;
//   - place() moves it to initialWindowRect scaled by the DPI of the monitor nearest to that
//     origin (the whole window, frame included: 144 DPI gives (15, 15) and 1920 x 1230);
//   - reveal() uncloaks it once its first frame has been drawn, so the user never sees an empty
//     frame;
//   - handleMessage() answers the minimum tracking size in device pixels (980 x 660 at every DPI,
//     not scaled) and applies the title-bar theme again on every colourisation change and every
//     change of the light/dark app mode.
// A DPI change is left to Qt: it takes the new scale for its drawing and then moves the window to
// the rectangle that the system suggests. Moving it here, before Qt has the new scale, would lay
// the window out at the old one.
//
// No Qt here: the Windows test program drives this class on a plain window of its own.
#include "win/rules.h"

#include <windows.h>

#include <cstdint>
#include <optional>

namespace korvid::win {

// DwmSetWindowAttribute's shape. The frame asks the window manager through one of these, so a
// test can see what was asked.
using WindowAttributeSetter = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);

// The window manager's attributes that the frame sets (a BOOL each).
inline constexpr DWORD darkModeAttribute = 20;    // immersive dark mode (Windows 10 20H1 and later)
inline constexpr DWORD darkModeAttributeOld = 19; // the same on Windows 10 1809 to 1909
inline constexpr DWORD cloakAttribute = 13;

// Where the user's app mode lives, under HKEY_CURRENT_USER.
inline constexpr const wchar_t *personalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr const wchar_t *appsUseLightThemeValue = L"AppsUseLightTheme";

// The user's "AppsUseLightTheme" DWORD, or nothing when it cannot be read (older Windows).
std::optional<std::uint32_t> appsUseLightTheme();

// Dots per inch of the monitor nearest to `point`; 96 when the system cannot tell.
unsigned dpiNear(POINT point);

class NativeFrame {
public:
    // Without a setter the frame asks the desktop window manager itself.
    explicit NativeFrame(WindowAttributeSetter setAttribute = nullptr);

    // Takes on `window` (created, not shown yet): title-bar theme, cloaked.
    void attach(HWND window);

    // Moves the window to `logical` scaled by the DPI of the monitor nearest to its origin.
    // False when the system refused.
    bool place(Rect logical = initialWindowRect);

    // Puts the window on screen after its first frame. Only the first call does anything.
    void reveal();

    // A message to the window before anyone else handles it. Gives the result when the message
    // is answered here; nothing when it is to be handled as usual (also after the frame acted on
    // it: Qt keeps its own account of theme and setting changes).
    std::optional<LRESULT> handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // Title bar dark exactly when "AppsUseLightTheme" reads 0; unchanged when it cannot be read.
    void applyTitleBarTheme();

    HWND window() const { return m_window; }

private:
    bool setBool(DWORD attribute, bool value);

    WindowAttributeSetter m_setAttribute;
    HWND m_window = nullptr;
    bool m_cloaked = false;
};

} // namespace korvid::win
