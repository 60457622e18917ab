// The Windows test program: the host's Windows units (host/win) against the real Windows API.
// tests/win/run-wine builds nothing; it runs this program (built with mingw-w64 by
// tests/win/cross-build) under Wine on a virtual display, with the monitor at 144 DPI and the
// arguments "Grüße", "日本 語" and "" on the command line. No Qt: the units have none.
//
// Checked here, each against what Windows itself does with it:
//   - korvid.rc: icon group 101 in seven sizes that Windows can draw, the version block, and the
//     manifest's per-monitor DPI awareness (the program carries the same resources as korvid.exe);
//   - the native frame on a real window: the creation rectangle at 144 DPI, the minimum tracking
//     size answered and then enforced by the system, cloaked until the first frame, the title
//     bar following "AppsUseLightTheme" as the test sets it;
//   - the command line (non-ASCII, and an argument that cannot be converted), COM's apartment,
//     the Mark of the Web next to a file, and the console in child processes (the parent's
//     console, none, a debugger, output redirected to a file).
// Prints a line for each failed check and "N passed, N failed" at the end; exits 1 on a failure.
#include "win/frame.h"
#include "win/process.h"
#include "win/rules.h"
#include "win/taskbar.h"
#include "win/zone.h"

#include <windows.h>

#include <shellscalingapi.h>

#include <io.h>
#include <objbase.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using korvid::win::NativeFrame;
using korvid::win::Rect;

// ---- checks ------------------------------------------------------------------------------

int passedChecks = 0;
int failedChecks = 0;

void check(bool ok, const std::string &what, int line)
{
    if (ok) {
        ++passedChecks;
        return;
    }
    ++failedChecks;
    std::printf("FAIL (line %d): %s\n", line, what.c_str());
    std::fflush(stdout);
}

struct AttributeCall {
    HWND window = nullptr;
    DWORD attribute = 0;
    BOOL value = FALSE;
    friend bool operator==(const AttributeCall &, const AttributeCall &) = default;
};

std::string show(long long value)
{
    return std::to_string(value);
}

std::string show(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        }
    }
    return out + "\"";
}

std::string show(const std::wstring &text)
{
    return show(korvid::win::toUtf8(std::u16string(text.begin(), text.end())));
}

std::string show(const Rect &rect)
{
    return "(" + show(rect.x) + ", " + show(rect.y) + ") " + show(rect.width) + " x " +
           show(rect.height);
}

std::string show(const AttributeCall &call)
{
    return "{attribute " + show(call.attribute) + ", " + show(call.value) + "}";
}

std::string show(const std::optional<std::string> &content)
{
    return content ? show(*content) : std::string("(no file)");
}

template <typename T> std::string show(const std::vector<T> &items)
{
    std::string out = "[";
    for (const T &item : items)
        out += (out.size() > 1 ? ", " : "") + show(item);
    return out + "]";
}

template <typename A, typename B>
void checkEqual(const A &actual, const B &expected, const char *what, int line)
{
    check(actual == expected,
          std::string(what) + ": got " + show(actual) + ", expected " + show(expected), line);
}

#define CHECK(condition) check((condition), #condition, __LINE__)
#define CHECK_EQ(actual, expected) checkEqual((actual), (expected), #actual, __LINE__)

std::string utf8(const char8_t *text)
{
    return reinterpret_cast<const char *>(text);
}

// ---- helpers -----------------------------------------------------------------------------

std::wstring selfPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
}

Rect windowRect(HWND window)
{
    RECT r{};
    GetWindowRect(window, &r);
    return Rect{r.left, r.top, r.right - r.left, r.bottom - r.top};
}

bool writeFile(const std::wstring &path, const std::string &content)
{
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool ok =
        WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
        written == content.size();
    CloseHandle(file);
    return ok;
}

std::optional<std::string> readFile(const std::wstring &path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    CloseHandle(file);
    return content;
}

// Runs this program again with `arguments` and gives its exit code (-1 when it could not run or
// did not end in time). `debug`: as its debugger; `output`: its standard output and error.
int runChild(const std::wstring &arguments, DWORD flags, bool debug = false,
             HANDLE output = nullptr)
{
    const std::wstring self = selfPath();
    std::wstring commandLine = L"\"" + self + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (output) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, output != nullptr,
                        flags | (debug ? DEBUG_ONLY_THIS_PROCESS : 0), nullptr, nullptr, &startup,
                        &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (debug) {
        for (;;) {
            DEBUG_EVENT event{};
            if (!WaitForDebugEvent(&event, 30000)) {
                TerminateProcess(process.hProcess, static_cast<UINT>(-1));
                break;
            }
            DWORD reaction = DBG_CONTINUE;
            switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                if (event.u.CreateProcessInfo.hFile)
                    CloseHandle(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile)
                    CloseHandle(event.u.LoadDll.hFile);
                break;
            case EXCEPTION_DEBUG_EVENT:
                if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT)
                    reaction = DBG_EXCEPTION_NOT_HANDLED;
                break;
            default:
                break;
            }
            const bool ended = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
            if (ended)
                code = event.u.ExitProcess.dwExitCode;
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, reaction);
            if (ended)
                break;
        }
    } else if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(process.hProcess, &code);
    } else {
        TerminateProcess(process.hProcess, static_cast<UINT>(-1));
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

// Dispatches messages until `done` holds; false when it did not within ten seconds.
bool pumpUntil(const std::function<bool()> &done)
{
    const ULONGLONG end = GetTickCount64() + 10000;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (done())
            return true;
        const ULONGLONG now = GetTickCount64();
        if (now >= end)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
}

// ---- resources ---------------------------------------------------------------------------

void resources()
{
    const HMODULE self = GetModuleHandleW(nullptr);

    // Icon group 101: seven images of 32 bits, from 16 to 256 pixels.
    std::vector<long long> sizes;
    if (const HRSRC group = FindResourceW(self, MAKEINTRESOURCEW(101), RT_GROUP_ICON)) {
        const auto *bytes = static_cast<const BYTE *>(LockResource(LoadResource(self, group)));
        WORD count = 0;
        std::memcpy(&count, bytes + 4, sizeof count);
        for (WORD i = 0; i < count; ++i) {
            const BYTE *entry = bytes + 6 + 14 * i; // GRPICONDIRENTRY
            WORD bits = 0;
            std::memcpy(&bits, entry + 6, sizeof bits);
            sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
            CHECK_EQ(bits, 32);
        }
    }
    CHECK_EQ(sizes, (std::vector<long long>{16, 24, 32, 48, 64, 128, 256}));

    // Windows draws each of them at its size.
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const auto icon = static_cast<HICON>(
            LoadImageW(self, MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ICONINFO info{};
        BITMAP bitmap{};
        const bool drawn =
            icon && GetIconInfo(icon, &info) &&
            GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap) != 0;
        CHECK_EQ(drawn ? bitmap.bmWidth : 0L, size);
        if (info.hbmColor)
            DeleteObject(info.hbmColor);
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
        if (icon)
            DestroyIcon(icon);
    }

    // The version block.
    const std::wstring path = selfPath();
    DWORD unused = 0;
    std::vector<BYTE> block(GetFileVersionInfoSizeW(path.c_str(), &unused));
    const bool read =
        !block.empty() &&
        GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(block.size()), block.data());
    CHECK(read);
    auto text = [&](const wchar_t *name) {
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        void *data = nullptr;
        UINT length = 0;
        if (!read || !VerQueryValueW(block.data(), key.c_str(), &data, &length) || !data)
            return std::wstring(L"(missing)");
        return std::wstring(static_cast<const wchar_t *>(data));
    };
    CHECK_EQ(text(L"ProductName"), std::wstring(L"KORVID"));
    CHECK_EQ(text(L"FileVersion"), std::wstring(L"2.1.0+2"));
    CHECK_EQ(text(L"OriginalFilename"), std::wstring(L"korvid.exe"));
    void *fixedData = nullptr;
    UINT fixedLength = 0;
    if (read && VerQueryValueW(block.data(), L"\\", &fixedData, &fixedLength) &&
        fixedLength >= sizeof(VS_FIXEDFILEINFO)) {
        const auto *fixed = static_cast<const VS_FIXEDFILEINFO *>(fixedData);
        CHECK_EQ((std::vector<long long>{
                     HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                     HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)}),
                 (std::vector<long long>{2, 1, 0, 2}));
    } else {
        CHECK(!"the version block has its fixed part");
    }

    // The manifest makes the program per-monitor DPI aware.
    CHECK_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
             DPI_AWARENESS_PER_MONITOR_AWARE);

    // Its text, for what Wine does not act on: per-monitor v2 first, Windows 10 as a supported
    // system, never an elevation, and UTF-8 as the ANSI code page.
    std::string manifest;
    if (const HRSRC found = FindResourceW(self, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
        const auto *bytes = static_cast<const char *>(LockResource(LoadResource(self, found)));
        manifest.assign(bytes, SizeofResource(self, found));
    }
    auto has = [&manifest](const char *text) { return manifest.find(text) != std::string::npos; };
    CHECK(has(">PerMonitorV2, PerMonitor</dpiAwareness>"));
    CHECK(has(">true/pm</dpiAware>"));
    CHECK(has("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"));
    CHECK(has("level=\"asInvoker\""));
    CHECK(!has("requireAdministrator") && !has("highestAvailable"));
    CHECK(has(">UTF-8</activeCodePage>"));
}

// ---- the native frame on a real window ---------------------------------------------------

std::vector<AttributeCall> attributeCalls;

HRESULT WINAPI recordAttribute(HWND window, DWORD attribute, LPCVOID value, DWORD size)
{
    BOOL flag = -1;
    if (size == sizeof flag)
        std::memcpy(&flag, value, sizeof flag);
    attributeCalls.push_back({window, attribute, flag});
    return S_OK;
}

struct TestWindow {
    NativeFrame *frame = nullptr;
    int paints = 0;
    bool revealOnPaint = true;
    int paintsUncloaked = 0; // paints while the frame had the window uncloaked
};

// The window procedure of the test window. Like Qt's native event filter in the host, it gives
// the frame each message first; on WM_PAINT it draws, and reveals the window as the host does
// after its first frame.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTW *>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto *state = reinterpret_cast<TestWindow *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (state && state->frame->window() == window) {
        if (const std::optional<LRESULT> answer =
                state->frame->handleMessage(message, wParam, lParam))
            return *answer;
    }
    if (message == WM_PAINT && state) {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_WINDOW));
        EndPaint(window, &paint);
        ++state->paints;
        if (!state->frame->cloaked())
            ++state->paintsUncloaked;
        if (state->revealOnPaint)
            state->frame->reveal();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void setAppsUseLightTheme(std::optional<DWORD> value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, korvid::win::personalizeKey, 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    if (value)
        RegSetValueExW(key, korvid::win::appsUseLightThemeValue, 0, REG_DWORD,
                       reinterpret_cast<const BYTE *>(&*value), sizeof(DWORD));
    else
        RegDeleteValueW(key, korvid::win::appsUseLightThemeValue);
    RegCloseKey(key);
}

std::vector<int> dpiQueries;

HRESULT WINAPI recordDpiQuery(HMONITOR monitor, int type, UINT *x, UINT *y)
{
    dpiQueries.push_back(type);
    return GetDpiForMonitor(monitor, static_cast<MONITOR_DPI_TYPE>(type), x, y);
}

void frame()
{
    // tests/win/run-wine sets the monitor to 144 DPI; the frame asks for the effective DPI (the
    // user's scale), never the raw one (the panel's density).
    CHECK_EQ(korvid::win::dpiNear(POINT{10, 10}), 144u);
    CHECK_EQ(korvid::win::dpiNear(POINT{10, 10}, &recordDpiQuery), 144u);
    CHECK_EQ(dpiQueries, std::vector<int>{MDT_EFFECTIVE_DPI});

    // The monitors' work areas: the one virtual screen.
    const std::vector<Rect> areas = korvid::win::monitorWorkAreas();
    CHECK(!areas.empty() && areas.front().width > 0 && areas.front().width <= 2560 &&
          areas.front().height > 0 && areas.front().height <= 1600);

    setAppsUseLightTheme(0);
    attributeCalls.clear();
    NativeFrame frame(&recordAttribute);
    TestWindow state{&frame};
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // the arrow
    windowClass.lpszClassName = L"KorvidFrameTest";
    RegisterClassW(&windowClass);
    const HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, L"KORVID", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 400, 300, nullptr, nullptr, windowClass.hInstance, &state);
    CHECK(window != nullptr);
    if (!window)
        return;

    // No window, or one that is gone: nothing taken on.
    NativeFrame unused(&recordAttribute);
    CHECK(!unused.attach(nullptr));
    const HWND gone =
        CreateWindowExW(0, windowClass.lpszClassName, L"gone", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                        nullptr, nullptr, windowClass.hInstance, nullptr);
    DestroyWindow(gone);
    CHECK(!unused.attach(gone));
    CHECK(!unused.place());
    CHECK_EQ(attributeCalls, std::vector<AttributeCall>{});

    // Taken on: the title bar dark (the value reads 0), then cloaked.
    CHECK(frame.attach(window));
    CHECK_EQ(attributeCalls, (std::vector<AttributeCall>{{window, 20, TRUE}, {window, 13, TRUE}}));

    // Placed: the whole window at (15, 15), 1920 x 1230 pixels on the 144-DPI monitor.
    CHECK(frame.place());
    CHECK_EQ(windowRect(window), (Rect{15, 15, 1920, 1230}));

    // The minimum tracking size is answered in device pixels, and the system holds the window
    // to it; a larger size is kept as asked.
    MINMAXINFO limits{};
    // Answered here: the message's result is 0 ("processed").
    CHECK_EQ(static_cast<long long>(
                 SendMessageW(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits))),
             0);
    MINMAXINFO direct{};
    CHECK(frame.handleMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&direct)) ==
          std::optional<LRESULT>(0));
    CHECK_EQ((std::vector<long long>{limits.ptMinTrackSize.x, limits.ptMinTrackSize.y}),
             (std::vector<long long>{980, 660}));
    SetWindowPos(window, nullptr, 0, 0, 400, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CHECK_EQ(windowRect(window), (Rect{15, 15, 980, 660}));
    SetWindowPos(window, nullptr, 0, 0, 981, 661, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CHECK_EQ(windowRect(window), (Rect{15, 15, 981, 661}));

    // Shown while cloaked; the first frame uncloaks it, once.
    attributeCalls.clear();
    ShowWindow(window, SW_SHOWNORMAL);
    CHECK_EQ(attributeCalls, std::vector<AttributeCall>{});
    CHECK(pumpUntil([&] { return state.paints > 0; }));
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    CHECK(state.paints >= 2);
    CHECK_EQ(attributeCalls, (std::vector<AttributeCall>{{window, 13, FALSE}}));

    // The title bar follows "AppsUseLightTheme" at each colourisation change and each change of
    // the app mode: dark exactly for 0, unchanged when the value is missing.
    struct Case {
        const char *name;
        std::optional<DWORD> value;
        UINT message;
        const wchar_t *area;
        std::vector<AttributeCall> expected;
    };
    const Case cases[] = {
        {"colourisation, 1: light",
         1,
         WM_DWMCOLORIZATIONCOLORCHANGED,
         nullptr,
         {{window, 20, FALSE}}},
        {"colourisation, 0: dark",
         0,
         WM_DWMCOLORIZATIONCOLORCHANGED,
         nullptr,
         {{window, 20, TRUE}}},
        {"app mode, 2: light", 2, WM_SETTINGCHANGE, L"ImmersiveColorSet", {{window, 20, FALSE}}},
        {"app mode, 0: dark", 0, WM_SETTINGCHANGE, L"ImmersiveColorSet", {{window, 20, TRUE}}},
        {"another setting", 1, WM_SETTINGCHANGE, L"intl", {}},
        {"a setting without a name", 1, WM_SETTINGCHANGE, nullptr, {}},
        {"colourisation, no value", std::nullopt, WM_DWMCOLORIZATIONCOLORCHANGED, nullptr, {}},
        {"app mode, no value", std::nullopt, WM_SETTINGCHANGE, L"ImmersiveColorSet", {}},
    };
    for (const Case &c : cases) {
        setAppsUseLightTheme(c.value);
        attributeCalls.clear();
        SendMessageW(window, c.message, 0, reinterpret_cast<LPARAM>(c.area));
        checkEqual(attributeCalls, c.expected, c.name, __LINE__);
    }

    // A session end: let through without a reason; held with one, answers sent once, and let
    // go when the session goes on.
    std::wstring reason;
    int sent = 0;
    frame.setSessionEndHold([&reason] { return reason; }, [&sent] { ++sent; });
    CHECK_EQ(static_cast<long long>(SendMessageW(window, WM_QUERYENDSESSION, 0, 0)), TRUE);
    CHECK(!frame.holdingSessionEnd());
    reason = L"A test is in progress";
    CHECK_EQ(static_cast<long long>(SendMessageW(window, WM_QUERYENDSESSION, 0, 0)), FALSE);
    CHECK(frame.holdingSessionEnd());
    CHECK_EQ(sent, 1);
    SendMessageW(window, WM_ENDSESSION, FALSE, 0);
    CHECK(!frame.holdingSessionEnd());
    reason.clear();
    CHECK_EQ(static_cast<long long>(SendMessageW(window, WM_QUERYENDSESSION, 0, 0)), TRUE);
    CHECK_EQ(sent, 1);

    // The taskbar overlay: without a window nothing is asked; Explorer's "button made" message
    // is registered; on a window the overlay is asked for (Wine has no taskbar to show it).
    {
        const korvid::win::ComApartment apartment;
        korvid::win::TaskbarOverlay overlay;
        CHECK(!overlay.buttonCreated());
        CHECK(korvid::win::TaskbarOverlay::buttonCreatedMessage() >= 0xC000);
        const HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));
        overlay.show(window, icon, L"3 unread");
        overlay.show(window, nullptr, L"");
    }

    DestroyWindow(window);

    // Placed while hidden, then shown maximised (a shortcut's "Run: Maximized"): maximised, and
    // restoring gives the scaled place rather than what the window had when it was shown.
    NativeFrame second(&recordAttribute);
    TestWindow secondState{&second};
    const HWND other =
        CreateWindowExW(0, windowClass.lpszClassName, L"KORVID", WS_OVERLAPPEDWINDOW, 200, 200, 400,
                        300, nullptr, nullptr, windowClass.hInstance, &secondState);
    CHECK(second.attach(other));
    CHECK(second.place());
    CHECK(!second.maximized());
    CHECK_EQ(second.normalRect(), (Rect{15, 15, 1920, 1230}));
    ShowWindow(other, SW_SHOWMAXIMIZED);
    CHECK(IsZoomed(other) != 0);
    CHECK(second.maximized());
    CHECK_EQ(second.normalRect(), (Rect{15, 15, 1920, 1230}));
    // Placed again while maximised: still maximised, restoring to the new place.
    CHECK(second.placeDevice(Rect{30, 40, 1500, 1000}));
    CHECK(IsZoomed(other) != 0);
    CHECK_EQ(second.normalRect(), (Rect{30, 40, 1500, 1000}));
    CHECK(second.place());
    ShowWindow(other, SW_RESTORE);
    CHECK(!second.maximized());
    CHECK_EQ(windowRect(other), (Rect{15, 15, 1920, 1230}));
    // A remembered place in device pixels is taken as it is.
    ShowWindow(other, SW_HIDE);
    CHECK(second.placeDevice(Rect{100, 50, 1000, 700}));
    CHECK_EQ(second.normalRect(), (Rect{100, 50, 1000, 700}));
    DestroyWindow(other);

    // A window that shows no first frame is revealed by the frame's own timer, and asked to
    // paint; until then it stays cloaked.
    {
        NativeFrame late(&recordAttribute);
        TestWindow lateState{&late, 0, false, 0};
        const HWND silent =
            CreateWindowExW(0, windowClass.lpszClassName, L"KORVID", WS_OVERLAPPEDWINDOW, 0, 0, 400,
                            300, nullptr, nullptr, windowClass.hInstance, &lateState);
        CHECK(late.attach(silent, 300));
        ShowWindow(silent, SW_SHOWNORMAL);
        CHECK(late.cloaked());
        attributeCalls.clear();
        CHECK(pumpUntil([&] { return !late.cloaked(); }));
        CHECK_EQ(attributeCalls, (std::vector<AttributeCall>{{silent, 13, FALSE}}));
        CHECK(pumpUntil([&] { return lateState.paintsUncloaked > 0; }));
        // Another window timer is not the frame's.
        CHECK(!late.handleMessage(WM_TIMER, 1, 0));
        DestroyWindow(silent);
    }

    UnregisterClassW(windowClass.lpszClassName, windowClass.hInstance);
    setAppsUseLightTheme(1);
}

// ---- start-up show command ---------------------------------------------------------------

// The show command this process was started with, plus one; 0 for none.
int showCommandChild()
{
    const std::optional<int> command = korvid::win::startupShowCommand();
    return command ? *command + 1 : 0;
}

int runWithShowCommand(std::optional<WORD> command)
{
    const std::wstring self = selfPath();
    std::wstring commandLine = L"\"" + self + L"\" --show-command";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (command) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = *command;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

void showCommand()
{
    CHECK_EQ(runWithShowCommand(std::nullopt), 0);
    CHECK_EQ(runWithShowCommand(SW_SHOWMAXIMIZED), SW_SHOWMAXIMIZED + 1);
    CHECK_EQ(runWithShowCommand(SW_SHOWMINNOACTIVE), SW_SHOWMINNOACTIVE + 1);
}

// ---- console control ---------------------------------------------------------------------

void consoleControl()
{
    using korvid::win::consoleControl;
    // Nothing installed: not handled (the system's default ends the process).
    CHECK_EQ(consoleControl(CTRL_C_EVENT), FALSE);

    const HANDLE asked = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    int closes = 0;
    korvid::win::installConsoleCloseHandler([&] {
        ++closes;
        SetEvent(asked);
    });
    // Ctrl+C and Ctrl+Break ask the program to close and return at once.
    CHECK_EQ(consoleControl(CTRL_C_EVENT), TRUE);
    CHECK_EQ(consoleControl(CTRL_BREAK_EVENT), TRUE);
    CHECK_EQ(closes, 2);
    // Another event is not this handler's.
    CHECK_EQ(consoleControl(99), FALSE);
    CHECK_EQ(closes, 2);

    // The console closed: asked to close on the system's thread, which waits until the program
    // says it has closed.
    struct Call {
        static DWORD WINAPI run(LPVOID)
        {
            return static_cast<DWORD>(korvid::win::consoleControl(CTRL_CLOSE_EVENT));
        }
    };
    const HANDLE thread = CreateThread(nullptr, 0, &Call::run, nullptr, 0, nullptr);
    CHECK_EQ(WaitForSingleObject(asked, 10000), WAIT_OBJECT_0);
    CHECK_EQ(WaitForSingleObject(thread, 300), static_cast<DWORD>(WAIT_TIMEOUT));
    korvid::win::consoleClosed();
    CHECK_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD handled = 0;
    GetExitCodeThread(thread, &handled);
    CHECK_EQ(handled, static_cast<DWORD>(TRUE));
    CHECK_EQ(closes, 3);
    CloseHandle(thread);

    // An empty one stops the handling.
    korvid::win::installConsoleCloseHandler({});
    CHECK_EQ(consoleControl(CTRL_C_EVENT), FALSE);
    CloseHandle(asked);
}

// ---- command line ------------------------------------------------------------------------

std::vector<std::string> expectedChildArguments()
{
    return {"--arguments", "", utf8(u8"Grüße"), utf8(u8"\U0001F600"), "ok"};
}

int argumentsChild()
{
    return korvid::win::commandLineArguments() == expectedChildArguments() ? 0 : 1;
}

void arguments(int argc, char *argv[])
{
    // The manifest's code page: the C runtime's main() arguments (what Qt decodes when it is
    // handed them) are UTF-8 too.
    CHECK_EQ(static_cast<long long>(GetACP()), CP_UTF8);
    std::vector<std::string> ansi(argv + (argc > 0 ? 1 : 0), argv + argc);
    CHECK_EQ(ansi, (std::vector<std::string>{utf8(u8"Grüße"), utf8(u8"日本 語"), ""}));
    // What run-wine put on the command line, in UTF-8.
    CHECK_EQ(korvid::win::commandLineArguments(),
             (std::vector<std::string>{utf8(u8"Grüße"), utf8(u8"日本 語"), ""}));
    // A lone surrogate cannot be converted: that argument is "", the others are whole.
    CHECK_EQ(runChild(L"--arguments \xD800x \"Gr\x00FC\x00DF\x0065\" \xD83D\xDE00 ok", 0), 0);
}

// ---- COM ---------------------------------------------------------------------------------

void com()
{
    {
        const korvid::win::ComApartment apartment;
        CHECK(apartment.initialised());
        // The thread is a single-threaded apartment now: the multi-threaded one is refused.
        CHECK_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    }
    // Released: the thread may join the multi-threaded apartment.
    const HRESULT after = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    CHECK_EQ(after, S_OK);
    if (SUCCEEDED(after))
        CoUninitialize();
}

// ---- Mark of the Web ---------------------------------------------------------------------

void zone()
{
    wchar_t temporary[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temporary);
    const std::wstring folder = std::wstring(temporary) + L"korvid-zone-test\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring file = folder + L"\x00DC"
                                       L"bung 1.pdf";
    const std::wstring stream = file + L":Zone.Identifier";
    CHECK(writeFile(file, "%PDF-1.7 report"));

    CHECK(korvid::win::markFromInternet(file, "https://korvid.app/api/v1/files/3",
                                        "https://korvid.app/"));
    CHECK_EQ(readFile(stream), std::optional<std::string>("[ZoneTransfer]\r\nZoneId=3\r\n"
                                                          "ReferrerUrl=https://korvid.app/\r\n"
                                                          "HostUrl=https://korvid.app/api/v1/"
                                                          "files/3\r\n"));
    CHECK_EQ(readFile(file), std::optional<std::string>("%PDF-1.7 report"));

    // A second mark replaces the first; without addresses the zone stands alone.
    CHECK(korvid::win::markFromInternet(file, "", ""));
    CHECK_EQ(readFile(stream), std::optional<std::string>("[ZoneTransfer]\r\nZoneId=3\r\n"));

    // No file, no mark: nothing is created.
    const std::wstring missing = folder + L"missing.pdf";
    CHECK(!korvid::win::markFromInternet(missing, "https://korvid.app/x", ""));
    CHECK(GetFileAttributesW(missing.c_str()) == INVALID_FILE_ATTRIBUTES);

    DeleteFileW(stream.c_str());
    DeleteFileW(file.c_str());
    RemoveDirectoryW(folder.c_str());
}

// ---- console -----------------------------------------------------------------------------

constexpr char consoleMarker[] = "korvid console check";

// 1: connectConsole() said a console is connected; 2: the process has a console now. It also
// writes a line to standard output. (Whether that line reaches a console cannot be seen here:
// Wine's C runtime, unlike Windows', does not reopen a stream that started without a handle.)
int consoleChild()
{
    const bool connected = korvid::win::connectConsole();
    std::printf("%s\n", consoleMarker);
    std::fflush(stdout);
    return (connected ? 1 : 0) | (GetConsoleWindow() ? 2 : 0);
}

// The four starts, in a process of their own (it gives up and makes consoles). The exit code
// holds each child's code in two bits, and bit 8 when the redirected output reached its file.
int consoleCases()
{
    FreeConsole();
    // Started without a console and without a debugger: nothing.
    const int alone = runChild(L"--console", DETACHED_PROCESS);
    // Without a console under a debugger: a console of its own.
    const int debugged = runChild(L"--console", DETACHED_PROCESS, true);
    // Started from a console: that one.
    AllocConsole();
    const int fromConsole = runChild(L"--console", DETACHED_PROCESS);
    // From a console with the output redirected to a file: the file keeps the output.
    wchar_t temporary[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temporary);
    const std::wstring path = std::wstring(temporary) + L"korvid-console-test.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                    CREATE_ALWAYS, 0, nullptr);
    const int redirected = runChild(L"--console", DETACHED_PROCESS, false, file);
    CloseHandle(file);
    const std::optional<std::string> written = readFile(path);
    DeleteFileW(path.c_str());
    const bool arrived = written && written->find(consoleMarker) != std::string::npos;
    // A child that could not run counts as 1, which no case expects.
    auto bits = [](int code) { return code < 0 ? 1 : (code & 3); };
    return bits(alone) | bits(debugged) << 2 | bits(fromConsole) << 4 | bits(redirected) << 6 |
           (arrived ? 1 << 8 : 0);
}

void console()
{
    const int cases = runChild(L"--console-cases", 0);
    CHECK_EQ(cases & 3, 0);      // no console, no debugger: nothing
    CHECK_EQ(cases >> 2 & 3, 3); // under a debugger: a console of its own
    CHECK_EQ(cases >> 4 & 3, 3); // from a console: attached to it
    CHECK_EQ(cases >> 6 & 3, 3); // redirected: attached ...
    CHECK_EQ(cases >> 8 & 1, 1); // ... and the output still goes to the file
}

} // namespace

int main(int argc, char *argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--arguments")
        return argumentsChild();
    if (mode == "--console")
        return consoleChild();
    if (mode == "--console-cases")
        return consoleCases();
    if (mode == "--show-command")
        return showCommandChild();

    resources();
    arguments(argc, argv);
    com();
    zone();
    frame();
    showCommand();
    consoleControl();
    console();
    std::printf("%d passed, %d failed\n", passedChecks, failedChecks);
    return failedChecks == 0 ? 0 : 1;
}
