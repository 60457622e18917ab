#pragma once
// The rules of the Windows host that need no Windows: sizes and scaling of the main window, the
// title-bar theme for the user's setting, the conversion of command-line arguments and the text
// of a download's zone stream. The Windows units apply them; the tests check them on any system.
// No Qt here: the Windows test program is built from these units alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvid::win {

// A rectangle in pixels: its top-left corner and its size.
struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect &, const Rect &) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size &, const Size &) = default;
};

// Where the main window opens, in logical units (1/96 inch); the whole window, frame included.
inline constexpr Rect initialWindowRect{10, 10, 1280, 820};

// The smallest size the user can drag the main window to, frame included. Device pixels at
// every DPI: this one is not scaled.
inline constexpr Size minimumTrackingSize{980, 660};

// The DPI at which one logical unit is one device pixel.
inline constexpr unsigned baseDpi = 96;

// `logical` on a monitor of `dpi`: each value times dpi / 96, cut toward zero to a whole number
// (144 DPI: (10, 10, 1280, 820) becomes (15, 15, 1920, 1230)). Computed exactly, so a DPI that
// is no multiple of 24 gives the same pixel everywhere.
Rect scaledForDpi(Rect logical, unsigned dpi);

// How the main window is shown when it opens.
enum class ShowState { Normal, Maximized, Minimized };

// The state for the show command that the starter of the process asked for (a shortcut's "Run:
// Maximized" or "Minimized": STARTUPINFO's wShowWindow with STARTF_USESHOWWINDOW; nothing when it
// asked for none) and the state remembered from the last run. A maximising or minimising command
// wins; any other command, and none, leaves the remembered state.
ShowState startupShowState(std::optional<int> showCommand, bool rememberedMaximized);

// The part of a remembered window that must still be on a screen for the place to be kept.
inline constexpr int minimumVisibleWidth = 120;
inline constexpr int minimumVisibleHeight = 40;

// A remembered window rectangle on the screens that exist now (`workAreas`: each screen's area
// without the taskbar, the main screen first). Kept as it is when a strip of at least
// minimumVisibleWidth x minimumVisibleHeight at its top (where the title bar is) lies on one of the
// screens. Otherwise it goes to the screen it overlaps most (the main screen when it overlaps
// none): shrunk to that screen's size where it is larger and moved the least distance that puts
// it wholly on it. Without screens, or for an empty rectangle, `fallback`.
Rect fitOnScreens(Rect remembered, const std::vector<Rect> &workAreas, Rect fallback);

// The title bar for the user's "AppsUseLightTheme" value: dark exactly when it is 0, light for
// any other value, and nothing (leave the system's default) when the value could not be read.
std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme);

// At most this many UTF-16 units of one argument are converted; the rest is dropped first.
inline constexpr std::size_t maxArgumentUnits = 32767;

// Strict UTF-16 to UTF-8 of the first maxArgumentUnits units of `text`. An unpaired surrogate
// (also one left alone by the cut) makes the whole result "": nothing is guessed or replaced.
std::string toUtf8(std::u16string_view text);

// The zone of files that came from the internet.
inline constexpr int internetZone = 3;

// The content of a downloaded file's "Zone.Identifier" stream: "[ZoneTransfer]", "ZoneId=3",
// then "ReferrerUrl=" and "HostUrl=" lines for the addresses that are given, each line ended by
// CR LF. An address is written only when it is printable ASCII without spaces (an encoded URL
// always is), so that no address can end its line early or add a line of its own.
std::string zoneIdentifier(std::string_view hostUrl, std::string_view referrerUrl);

} // namespace korvid::win
