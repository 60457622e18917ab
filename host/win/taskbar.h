#pragma once
// The overlay icon on the window's taskbar button (the unread count). No Qt here: the icon is
// drawn by the caller.
#include <windows.h>

#include <string>

struct ITaskbarList3;

namespace korvid::win {

class TaskbarOverlay {
public:
    TaskbarOverlay();
    ~TaskbarOverlay();
    TaskbarOverlay(const TaskbarOverlay &) = delete;
    TaskbarOverlay &operator=(const TaskbarOverlay &) = delete;

    // Shows `icon` (kept by the caller; nullptr for none) with `description` (read by screen
    // readers) on `window`'s button, and remembers both for buttonCreated(). False when the
    // taskbar could not be asked (no taskbar, or the button does not exist yet).
    bool show(HWND window, HICON icon, const std::wstring &description);

    // The message that Explorer sends when the window's button is made (again, after Explorer
    // restarted): the overlay has to be set again then.
    static UINT buttonCreatedMessage();
    bool buttonCreated();

private:
    ITaskbarList3 *m_taskbar = nullptr;
    HWND m_window = nullptr;
    HICON m_icon = nullptr;
    std::wstring m_description;
};

} // namespace korvid::win
