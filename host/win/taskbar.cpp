/*
 * Puts an overlay icon on a window's taskbar button through the shell's ITaskbarList3 object,
 * which the first show() creates and the destructor releases. show() stores the window, icon and
 * description before asking the shell, so buttonCreated() can send them again when the message
 * from buttonCreatedMessage() arrives.
 */
#include "win/taskbar.h"

#include <objbase.h>
#include <shobjidl.h>

namespace korvid::win {

TaskbarOverlay::TaskbarOverlay() = default;

TaskbarOverlay::~TaskbarOverlay()
{
    if (m_taskbar)
        m_taskbar->Release();
}

UINT TaskbarOverlay::buttonCreatedMessage()
{
    // Registered once per process; any process that registers the same string gets the same
    // message number.
    static const UINT message = RegisterWindowMessageW(L"TaskbarButtonCreated");
    return message;
}

bool TaskbarOverlay::show(HWND window, HICON icon, const std::wstring &description)
{
    m_window = window;
    m_icon = icon;
    m_description = description;
    if (!m_taskbar) {
        ITaskbarList3 *taskbar = nullptr;
        if (FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_ITaskbarList3, reinterpret_cast<void **>(&taskbar))))
            return false;
        if (FAILED(taskbar->HrInit())) {
            taskbar->Release();
            return false;
        }
        m_taskbar = taskbar;
    }
    return m_window &&
           SUCCEEDED(m_taskbar->SetOverlayIcon(m_window, m_icon, m_description.c_str()));
}

bool TaskbarOverlay::buttonCreated()
{
    if (!m_window)
        return false;
    // The copies keep show()'s arguments apart from the members that show() assigns to.
    const HICON icon = m_icon;
    const std::wstring description = m_description;
    return show(m_window, icon, description);
}

} // namespace korvid::win
