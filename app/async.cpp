/*
 * Wraps a running task in a coroutine that awaits it and drops any exception.
 */
#include "async.h"

namespace korvid {

void detach(QCoro::Task<void> task)
{
    [](QCoro::Task<void> running) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (...) {
        }
    }(std::move(task));
}

} // namespace korvid
