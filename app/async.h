#pragma once
// Starting work without waiting for it.
#include <QCoroTask>

namespace korvid {

// Lets `task` (already running) finish on its own. Whatever it throws is dropped: callers
// show their own failures before they get here.
void detach(QCoro::Task<void> task);

} // namespace korvid
