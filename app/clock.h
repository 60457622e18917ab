#pragma once
// The one answer to "what time is it now". Everything that formats relative times, runs a
// countdown against the wall clock or asks for "today" reads it here, so tests can fix it.
#include <QDateTime>
#include <optional>

namespace korvid::clock {

// The current local time (the fixed time while one is set).
QDateTime now();

// Fixes the clock at `at` (tests only); std::nullopt returns to the real clock.
void setNow(std::optional<QDateTime> at);

} // namespace korvid::clock
