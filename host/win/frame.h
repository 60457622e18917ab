#pragma once
// The native side of the main window on Windows. Qt creates and paints the top-level window;
// NativeFrame adds what Qt does not do the way this program wants it:
//   - attach() takes on the new, still hidden window: applies the title-bar theme and cloaks it,
//     so that showing it puts nothing on screen yet;
//   - place() moves it to initialWindowRect scaled by the DPI of the monitor nearest to that
//     origin (the whole window, frame included: 144 DPI gives (15, 15) and 1920 x 1230);
//   - reveal() uncloaks it once its first frame has been drawn, so the user never sees an empty
//     frame; should no first frame come within revealAtTheLatest, the frame's own timer reveals
//     the window and asks it to paint: it never stays invisible;
//   - handleMessage() answers the minimum tracking size in device pixels (980 x 660 at every DPI,
//     not scaled), applies the title-bar theme again on every colourisation change and every
//     change of the light/dark app mode, and holds a shutdown or sign-out while the application
//     gives a reason (a timed test in progress): the reason is registered with the system, the
//     application is asked to send what was typed, and the session end is refused until the
//     user decides on the system's screen.
// A DPI change is left to Qt: it takes the new scale for its drawing and then moves the window to
// the rectangle that the system suggests. Moving it here, before Qt has the new scale, would lay
// the window out at the old one.
//
// No Qt here: the Windows test program drives this class on a plain window of its own.
#include "win/rules.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korvid::win {

// DwmSetWindowAttribute's shape. The frame asks the window manager through one of these, so a
// test can see what was asked.
using WindowAttributeSetter = HRESULT(WINAPI *)(HWND, DWORD, LPCVOID, DWORD);

// The window manager's attributes that the frame sets (a BOOL each).
inline constexpr DWORD darkModeAttribute = 20;    // immersive dark mode (Windows 10 20H1 and later)
inline constexpr DWORD darkModeAttributeOld = 19; // the same on Windows 10 1809 to 1909
inline constexpr DWORD cloakAttribute = 13;

// How long a window stays cloaked at the most, waiting for its first frame (milliseconds), and
// the id of the window timer that ends the wait.
inline constexpr UINT revealAtTheLatest = 2000;
inline constexpr UINT_PTR revealTimer = 0x4B56;

// Where the user's app mode lives, under HKEY_CURRENT_USER.
inline constexpr const wchar_t *personalizeKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
inline constexpr const wchar_t *appsUseLightThemeValue = L"AppsUseLightTheme";

// The user's "AppsUseLightTheme" DWORD, or nothing when it cannot be read (older Windows).
std::optional<std::uint32_t> appsUseLightTheme();

// GetDpiForMonitor's shape; the frame asks through one of these.
using MonitorDpiGetter = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);

// The DPI that the frame asks for: the effective one, which follows the user's scale setting
// (MDT_EFFECTIVE_DPI); the raw one is the panel's physical density.
inline constexpr int dpiQueryType = 0;

// Dots per inch of the monitor nearest to `point` as dpiQueryType, asked through `getDpi` (the
// system's GetDpiForMonitor without one); 96 when the system cannot tell.
unsigned dpiNear(POINT point, MonitorDpiGetter getDpi = nullptr);

// The show command that the starter of this process asked for (STARTUPINFO's wShowWindow when
// STARTF_USESHOWWINDOW is set), or nothing.
std::optional<int> startupShowCommand();

// The work area (without the taskbar) of every monitor, the main monitor first, in device pixels.
std::vector<Rect> monitorWorkAreas();

class NativeFrame {
public:
    // Without a setter the frame asks the desktop window manager itself.
    explicit NativeFrame(WindowAttributeSetter setAttribute = nullptr);

    // Takes on `window` (created, not shown yet): title-bar theme, cloaked, and the timer that
    // reveals it at the latest started. False, and nothing taken on, when `window` is no window.
    bool attach(HWND window, UINT revealAfter = revealAtTheLatest);

    // Moves the window, still hidden, to `logical` scaled by the DPI of the monitor nearest to its
    // origin; this is also the place it takes when it is restored from maximised. False when the
    // system refused.
    bool place(Rect logical = initialWindowRect);

    // The same with a rectangle already in device pixels (a remembered place). On a maximised or
    // minimised window only the place it restores to changes.
    bool placeDevice(Rect device);

    // The window's place when neither maximised nor minimised, in device pixels, and whether it is
    // maximised now (or would be when restored from minimised).
    Rect normalRect() const;
    bool maximized() const;

    // While `reason` gives a text, a shutdown or sign-out is held with it, and `sendAnswers` is
    // called to send what was typed. Either may be empty.
    void setSessionEndHold(std::function<std::wstring()> reason, std::function<void()> sendAnswers);

    // Whether a session end is being held now.
    bool holdingSessionEnd() const { return m_holding; }

    // Puts the window on screen after its first frame. Only the first call does anything.
    void reveal();
    bool cloaked() const { return m_cloaked; }

    // A message to the window before anyone else handles it. Gives the result when the message
    // is answered here; nothing when it is to be handled as usual (also after the frame acted on
    // it: Qt keeps its own account of theme and setting changes).
    std::optional<LRESULT> handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // Title bar dark exactly when "AppsUseLightTheme" reads 0; unchanged when it cannot be read.
    void applyTitleBarTheme();

    HWND window() const { return m_window; }

private:
    bool setBool(DWORD attribute, bool value);

    std::optional<LRESULT> queryEndSession();
    void releaseSessionEnd();

    WindowAttributeSetter m_setAttribute;
    HWND m_window = nullptr;
    bool m_cloaked = false;
    bool m_holding = false;
    std::function<std::wstring()> m_holdReason;
    std::function<void()> m_sendAnswers;
};

} // namespace korvid::win
