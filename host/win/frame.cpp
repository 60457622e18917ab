#include "win/frame.h"

#include <dwmapi.h>
#include <shellscalingapi.h>

#include <cwchar>
#include <utility>

namespace korvid::win {

namespace {

// The setting that Windows broadcasts when the user switches between light and dark app mode.
constexpr const wchar_t *colourSetChange = L"ImmersiveColorSet";

} // namespace

std::optional<std::uint32_t> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, personalizeKey, appsUseLightThemeValue, RRF_RT_REG_DWORD,
                     nullptr, &value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

static_assert(dpiQueryType == MDT_EFFECTIVE_DPI);

namespace {

HRESULT WINAPI systemMonitorDpi(HMONITOR monitor, int type, UINT *x, UINT *y)
{
    return GetDpiForMonitor(monitor, static_cast<MONITOR_DPI_TYPE>(type), x, y);
}

BOOL CALLBACK collectWorkArea(HMONITOR monitor, HDC, LPRECT, LPARAM data)
{
    auto *areas = reinterpret_cast<std::vector<Rect> *>(data);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(monitor, &info)) {
        const RECT &w = info.rcWork;
        const Rect area{w.left, w.top, w.right - w.left, w.bottom - w.top};
        if (info.dwFlags & MONITORINFOF_PRIMARY)
            areas->insert(areas->begin(), area);
        else
            areas->push_back(area);
    }
    return TRUE;
}

} // namespace

unsigned dpiNear(POINT point, MonitorDpiGetter getDpi)
{
    const HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 0;
    UINT dpiY = 0;
    const MonitorDpiGetter ask = getDpi ? getDpi : &systemMonitorDpi;
    if (!monitor || FAILED(ask(monitor, dpiQueryType, &dpiX, &dpiY)) || dpiX == 0)
        return baseDpi;
    return dpiX;
}

std::optional<int> startupShowCommand()
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    GetStartupInfoW(&startup);
    if (!(startup.dwFlags & STARTF_USESHOWWINDOW))
        return std::nullopt;
    return startup.wShowWindow;
}

std::vector<Rect> monitorWorkAreas()
{
    std::vector<Rect> areas;
    EnumDisplayMonitors(nullptr, nullptr, &collectWorkArea, reinterpret_cast<LPARAM>(&areas));
    return areas;
}

NativeFrame::NativeFrame(WindowAttributeSetter setAttribute)
    : m_setAttribute(setAttribute ? setAttribute : &DwmSetWindowAttribute)
{
}

bool NativeFrame::attach(HWND window, UINT revealAfter)
{
    if (!window || !IsWindow(window))
        return false;
    m_window = window;
    applyTitleBarTheme();
    m_cloaked = setBool(cloakAttribute, true);
    if (m_cloaked)
        SetTimer(m_window, revealTimer, revealAfter, nullptr);
    return true;
}

bool NativeFrame::place(Rect logical)
{
    return placeDevice(scaledForDpi(logical, dpiNear(POINT{logical.x, logical.y})));
}

bool NativeFrame::placeDevice(Rect device)
{
    if (!m_window)
        return false;
    if (!IsWindowVisible(m_window) || (!IsZoomed(m_window) && !IsIconic(m_window))) {
        // Hidden or in its normal state: its normal place is the rectangle it is moved to.
        return SetWindowPos(m_window, nullptr, device.x, device.y, device.width, device.height,
                            SWP_NOZORDER | SWP_NOACTIVATE) != 0;
    }
    // Maximised or minimised: only the place it restores to changes. The placement is in
    // workspace coordinates (relative to the monitor's work area).
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!GetWindowPlacement(m_window, &placement))
        return false;
    RECT r{device.x, device.y, device.x + device.width, device.y + device.height};
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info))
        OffsetRect(&r, info.rcMonitor.left - info.rcWork.left,
                   info.rcMonitor.top - info.rcWork.top);
    placement.rcNormalPosition = r;
    placement.flags = IsIconic(m_window) ? placement.flags : 0;
    return SetWindowPlacement(m_window, &placement) != 0;
}

Rect NativeFrame::normalRect() const
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!m_window || !GetWindowPlacement(m_window, &placement))
        return {};
    // The placement is in workspace coordinates: relative to the work area of its monitor
    // rather than to the monitor itself (they differ by a taskbar at the top or the left).
    RECT r = placement.rcNormalPosition;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoW(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST), &info))
        OffsetRect(&r, info.rcWork.left - info.rcMonitor.left,
                   info.rcWork.top - info.rcMonitor.top);
    return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

bool NativeFrame::maximized() const
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (!m_window || !GetWindowPlacement(m_window, &placement))
        return false;
    return placement.showCmd == SW_SHOWMAXIMIZED ||
           (placement.showCmd == SW_SHOWMINIMIZED && (placement.flags & WPF_RESTORETOMAXIMIZED));
}

void NativeFrame::setSessionEndHold(std::function<std::wstring()> reason,
                                    std::function<void()> sendAnswers)
{
    m_holdReason = std::move(reason);
    m_sendAnswers = std::move(sendAnswers);
}

std::optional<LRESULT> NativeFrame::queryEndSession()
{
    const std::wstring reason = m_holdReason ? m_holdReason() : std::wstring();
    if (reason.empty()) {
        releaseSessionEnd();
        return std::nullopt;
    }
    // The system shows the reason on its "apps are preventing shutdown" screen; the user can
    // still end the session from there, so what was typed is sent now.
    ShutdownBlockReasonCreate(m_window, reason.c_str());
    m_holding = true;
    if (m_sendAnswers)
        m_sendAnswers();
    return FALSE;
}

void NativeFrame::releaseSessionEnd()
{
    if (!m_holding)
        return;
    ShutdownBlockReasonDestroy(m_window);
    m_holding = false;
}

void NativeFrame::reveal()
{
    if (m_cloaked && setBool(cloakAttribute, false)) {
        m_cloaked = false;
        KillTimer(m_window, revealTimer);
    }
}

std::optional<LRESULT> NativeFrame::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_TIMER:
        if (wParam != revealTimer)
            return std::nullopt;
        // No first frame in time: on screen anyway, and asked to paint.
        KillTimer(m_window, revealTimer);
        if (m_cloaked) {
            reveal();
            RedrawWindow(m_window, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
        }
        return 0;
    case WM_QUERYENDSESSION:
        return queryEndSession();
    case WM_ENDSESSION:
        // The session goes on (wParam FALSE) or ends: either way nothing is held any more.
        releaseSessionEnd();
        return std::nullopt;
    case WM_GETMINMAXINFO: {
        auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
        info->ptMinTrackSize.x = minimumTrackingSize.width;
        info->ptMinTrackSize.y = minimumTrackingSize.height;
        return 0;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme();
        return std::nullopt;
    case WM_SETTINGCHANGE: {
        const auto *area = reinterpret_cast<const wchar_t *>(lParam);
        if (area && std::wcscmp(area, colourSetChange) == 0)
            applyTitleBarTheme();
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

void NativeFrame::applyTitleBarTheme()
{
    const std::optional<bool> dark = darkTitleBar(appsUseLightTheme());
    if (!m_window || !dark)
        return;
    if (!setBool(darkModeAttribute, *dark))
        setBool(darkModeAttributeOld, *dark);
}

bool NativeFrame::setBool(DWORD attribute, bool value)
{
    const BOOL flag = value ? TRUE : FALSE;
    return SUCCEEDED(m_setAttribute(m_window, attribute, &flag, sizeof(flag)));
}

} // namespace korvid::win
