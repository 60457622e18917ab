#include "win/rules.h"

#include <algorithm>

namespace korvid::win {

namespace {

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
    return !url.empty() &&
           std::all_of(url.begin(), url.end(), [](char c) { return c > 0x20 && c < 0x7F; });
}

} // namespace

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
    text = text.substr(0, std::min(text.size(), maxArgumentUnits));
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (isLowSurrogate(unit))
            return {};
        if (!isHighSurrogate(unit)) {
            appendUtf8(out, unit);
            continue;
        }
        if (i + 1 == text.size() || !isLowSurrogate(text[i + 1]))
            return {};
        const char16_t low = text[++i];
        appendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                            (static_cast<char32_t>(low) - 0xDC00));
    }
    return out;
}

std::string zoneIdentifier(std::string_view hostUrl, std::string_view referrerUrl)
{
    std::string out = "[ZoneTransfer]\r\nZoneId=" + std::to_string(internetZone) + "\r\n";
    if (fitsOnOneLine(referrerUrl))
        out.append("ReferrerUrl=").append(referrerUrl).append("\r\n");
    if (fitsOnOneLine(hostUrl))
        out.append("HostUrl=").append(hostUrl).append("\r\n");
    return out;
}

} // namespace korvid::win
