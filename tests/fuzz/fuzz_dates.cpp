// libFuzzer target: a date-time text from the service through the date parser and every
// formatter that takes one, with "now" fixed. Nothing may fail; a text that parses gives a valid
// local time, and the formatters give "" exactly when it does not parse.
#include "clock.h"
#include "ui/format.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool fixed = [] {
        korvid::clock::setNow(QDateTime(QDate(2025, 3, 14), QTime(15, 9, 26)));
        return true;
    }();
    static_cast<void>(fixed);
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QDateTime> parsed = korvid::parseTime(text);
    if (parsed && !parsed->isValid())
        std::abort();
    const QString relative = korvid::relative(text);
    const QString when = korvid::when(text);
    const QString dateOnly = korvid::when(text, false);
    if (parsed.has_value() == relative.isEmpty() || parsed.has_value() == when.isEmpty() ||
        parsed.has_value() == dateOnly.isEmpty())
        std::abort();
    static_cast<void>(korvid::dayText(text));
    if (parsed)
        static_cast<void>(korvid::clockText(*parsed));
    return 0;
}
