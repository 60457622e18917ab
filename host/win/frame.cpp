#include "win/frame.h"

#include <dwmapi.h>
#include <shellscalingapi.h>

#include <cwchar>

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

unsigned dpiNear(POINT point)
{
    const HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) || dpiX == 0)
        return baseDpi;
    return dpiX;
}

NativeFrame::NativeFrame(WindowAttributeSetter setAttribute)
    : m_setAttribute(setAttribute ? setAttribute : &DwmSetWindowAttribute)
{
}

void NativeFrame::attach(HWND window)
{
    m_window = window;
    applyTitleBarTheme();
    m_cloaked = setBool(cloakAttribute, true);
}

bool NativeFrame::place(Rect logical)
{
    const Rect device = scaledForDpi(logical, dpiNear(POINT{logical.x, logical.y}));
    return m_window && SetWindowPos(m_window, nullptr, device.x, device.y, device.width,
                                    device.height, SWP_NOZORDER | SWP_NOACTIVATE) != 0;
}

void NativeFrame::reveal()
{
    if (m_cloaked && setBool(cloakAttribute, false))
        m_cloaked = false;
}

std::optional<LRESULT> NativeFrame::handleMessage(UINT message, WPARAM, LPARAM lParam)
{
    switch (message) {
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
