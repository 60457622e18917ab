#pragma once
// Starting work without waiting for it.
//
// One rule for every coroutine: keep the operand of `co_await` (and of a `co_return` that
// awaits), and the arguments of an awaited coroutine call, free of conditional expressions
// and of temporaries with a destructor. Bind them to named locals first, or make the call in
// a statement of its own and await the task it gives. Not an awaited `save` whose answer
// argument is "the editor's text if there is an editor, else the kept value" written as a
// conditional expression in the call, nor
//
//     co_await api.post(base() + u"/start"_s, QJsonObject{});
//
// but
//
//     QJsonValue value = kept;
//     if (editor)
//         value = editor->text();
//     QCoro::Task<> saving = save(id, value);
//     co_await std::move(saving);
//
//     const QString path = base() + u"/start"_s;
//     const QJsonObject body;
//     const QJsonValue reply = co_await api.post(path, body);
//
// Why: GCC 12 miscompiles that shape under optimisation. It evaluates both branches of the
// conditional and destroys a temporary that the suspended coroutine still holds, so a value
// loses a reference and is freed while in use. Only the optimised build shows it, and not
// reliably: a release build crashes, while the sanitizers' own allocator can hide the reuse.
#include <QCoroTask>

namespace korvid {

// Lets `task` (already running) finish on its own. Whatever it throws is dropped: callers
// show their own failures before they get here.
void detach(QCoro::Task<void> task);

} // namespace korvid
