/*
 * Computes window and text rules from arguments and constants alone, with no system calls: the
 * show state at start, a remembered rectangle fitted onto work areas, DPI scaling, the title-bar
 * mode, UTF-16 to UTF-8 conversion and the text of a zone identifier.
 */
#include "win/rules.h"

#include <algorithm>

namespace korvid::win {

namespace {

// With baseDpi at 96, 144 DPI turns 10 into 15 and 1280 into 1920; 120 DPI turns 7 into 8 and -7
// into -8, as 8.75 is cut toward zero.
int scaled(int value, unsigned dpi)
{
    // 64 bits hold any window coordinate times any DPI; C++ division cuts toward zero.
    return static_cast<int>(static_cast<std::int64_t>(value) * dpi / baseDpi);
}

bool isHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

void appendUtf8(std::string &out, char32_t code)
{
    // Code points below 0x80 stay one byte; higher ones take two to four, U+00E9 giving 0xC3 0xA9.
    auto byte = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xC0 | (code >> 6));
        byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        byte(0xE0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    } else {
        byte(0xF0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3F));
        byte(0x80 | ((code >> 6) & 0x3F));
        byte(0x80 | (code & 0x3F));
    }
}

bool fitsOnOneLine(std::string_view url)
{
    // Only printable ASCII without space passes, so a URL can neither end its line early nor add
    // one; an empty URL fails too.
    return !url.empty() &&
           std::all_of(url.begin(), url.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

std::int64_t overlap(const Rect &a, const Rect &b)
{
    const std::int64_t left = std::max<std::int64_t>(a.x, b.x);
    const std::int64_t top = std::max<std::int64_t>(a.y, b.y);
    const std::int64_t right =
        std::min<std::int64_t>(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
    const std::int64_t bottom =
        std::min<std::int64_t>(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
    return right > left && bottom > top ? (right - left) * (bottom - top) : 0;
}

bool isEmpty(const Rect &r)
{
    return r.width <= 0 || r.height <= 0;
}

// The position of an extent of `length` at `at`, moved the least to lie within [start, start +
// room); `length` is at most `room`.
int within(int at, int length, int start, int room)
{
    // Example: at 1800, length 1280, start 0 and room 1920 give last 640 and the result 640; the
    // clamp needs length at most room.
    const std::int64_t last = std::int64_t{start} + room - length;
    return static_cast<int>(std::clamp<std::int64_t>(at, start, last));
}

} // namespace

ShowState startupShowState(std::optional<int> showCommand, bool rememberedMaximized)
{
    // The SW_* numbers of the Windows API.
    if (showCommand) {
        switch (*showCommand) {
        case 3: // SW_SHOWMAXIMIZED
            return ShowState::Maximized;
        case 2:  // SW_SHOWMINIMIZED
        case 6:  // SW_MINIMIZE
        case 7:  // SW_SHOWMINNOACTIVE
        case 11: // SW_FORCEMINIMIZE
            return ShowState::Minimized;
        default:
            break;
        }
    }
    return rememberedMaximized ? ShowState::Maximized : ShowState::Normal;
}

Rect fitOnScreens(Rect remembered, const std::vector<Rect> &workAreas, Rect fallback)
{
    if (isEmpty(remembered) || workAreas.empty())
        return fallback;
    // Only the top strip of the window counts, at most minimumVisibleHeight high.
    const Rect titleStrip{remembered.x, remembered.y, remembered.width,
                          std::min(remembered.height, minimumVisibleHeight)};
    for (const Rect &area : workAreas) {
        const Rect strip{std::max(titleStrip.x, area.x), std::max(titleStrip.y, area.y), 0, 0};
        const std::int64_t right = std::min<std::int64_t>(
            std::int64_t{titleStrip.x} + titleStrip.width, std::int64_t{area.x} + area.width);
        const std::int64_t bottom = std::min<std::int64_t>(
            std::int64_t{titleStrip.y} + titleStrip.height, std::int64_t{area.y} + area.height);
        // Kept as it is when one work area alone shows at least minimumVisibleWidth by
        // minimumVisibleHeight of that strip, or the window's own size when smaller.
        if (right - strip.x >= std::min(minimumVisibleWidth, remembered.width) &&
            bottom - strip.y >= std::min(minimumVisibleHeight, remembered.height))
            return remembered;
    }
    // Otherwise the area sharing most with the window; ties keep the earlier one, and with no
    // overlap the first area stays, which monitorWorkAreas makes the main monitor.
    const Rect *best = &workAreas.front();
    std::int64_t bestOverlap = 0;
    for (const Rect &area : workAreas) {
        const std::int64_t shared = overlap(remembered, area);
        if (shared > bestOverlap) {
            bestOverlap = shared;
            best = &area;
        }
    }
    if (isEmpty(*best))
        return fallback;
    // Example: {2500, 100, 1280, 820} on the single area {0, 0, 1920, 1040} stays 1280 x 820 and
    // moves to (640, 100).
    Rect fitted = remembered;
    fitted.width = std::min(remembered.width, best->width);
    fitted.height = std::min(remembered.height, best->height);
    fitted.x = within(remembered.x, fitted.width, best->x, best->width);
    fitted.y = within(remembered.y, fitted.height, best->y, best->height);
    return fitted;
}

Rect scaledForDpi(Rect logical, unsigned dpi)
{
    return Rect{scaled(logical.x, dpi), scaled(logical.y, dpi), scaled(logical.width, dpi),
                scaled(logical.height, dpi)};
}

std::optional<bool> darkTitleBar(std::optional<std::uint32_t> appsUseLightTheme)
{
    if (!appsUseLightTheme)
        return std::nullopt;
    return *appsUseLightTheme == 0;
}

std::string toUtf8(std::u16string_view text)
{
    // Input past maxArgumentUnits is dropped first; a pair cut at that limit leaves a lone high
    // surrogate and an empty result.
    text = text.substr(0, std::min(text.size(), maxArgumentUnits));
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A lone surrogate of either half makes the whole result empty rather than partial.
        if (isLowSurrogate(unit))
            return {};
        if (!isHighSurrogate(unit)) {
            appendUtf8(out, unit);
            continue;
        }
        if (i + 1 == text.size() || !isLowSurrogate(text[i + 1]))
            return {};
        const char16_t low = text[++i];
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                            (static_cast<char32_t>(low) - 0xDC00));
    }
    return out;
}

std::string zoneIdentifier(std::string_view hostUrl, std::string_view referrerUrl)
{
    // Lines end in CR LF; a URL that fails fitsOnOneLine is left out, ZoneId always comes first
    // and the referrer before the host.
    std::string out = "[ZoneTransfer]\r\nZoneId=" + std::to_string(internetZone) + "\r\n";
    if (fitsOnOneLine(referrerUrl))
        out.append("ReferrerUrl=").append(referrerUrl).append("\r\n");
    if (fitsOnOneLine(hostUrl))
        out.append("HostUrl=").append(hostUrl).append("\r\n");
    return out;
}

} // namespace korvid::win
