/*
 * While setNow holds a time, now() returns it in local time; otherwise it reads the system clock.
 */
#include "clock.h"

namespace korvid::clock {
namespace {
std::optional<QDateTime> &fixed()
{
    static std::optional<QDateTime> value;
    return value;
}
} // namespace

QDateTime now()
{
    return fixed() ? fixed()->toLocalTime() : QDateTime::currentDateTime();
}

void setNow(std::optional<QDateTime> at)
{
    fixed() = std::move(at);
}

} // namespace korvid::clock
