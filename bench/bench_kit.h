#pragma once
// What every benchmark program shares: the line it reports on, the memory of the process, and
// the program signed in to the stand-in service that bench/run-all starts.
//
// The report line (bench/run-all reads every such line a bench-* program prints):
//
//     BENCH <name> median_ms=<x> runs=<n> [target_ms=<t>] [<key>=<value> …]
//
// <name> is one word (letters, digits, "_" and "-"); values have no spaces. run-all prints a
// table of them, with "ok" or "over" against target_ms when one is given.
//
//     korvid::bench::report("exam_tick", samples, 16);   // median of the samples, 16 ms target
#include "api.h"
#include "main.h"
#include "session.h"
#include "ui/blocks.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace korvid::bench {

inline double median(QList<double> samples)
{
    if (samples.isEmpty())
        return 0;
    std::sort(samples.begin(), samples.end());
    const qsizetype n = samples.size();
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

// Prints the report line of `samples` (milliseconds).
inline void report(const char *name, const QList<double> &samples,
                   std::optional<double> targetMs = std::nullopt, const QString &extra = {})
{
    QString line = QStringLiteral("BENCH %1 median_ms=%2 runs=%3")
                       .arg(QLatin1String(name))
                       .arg(median(samples), 0, 'f', 2)
                       .arg(samples.size());
    if (targetMs)
        line += QStringLiteral(" target_ms=%1").arg(*targetMs, 0, 'f', 0);
    if (!extra.isEmpty())
        line += u' ' + extra;
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// The resident memory of this process now (kilobytes; 0 where it cannot be read).
inline long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Runs the event loop until `done` holds (checked every few milliseconds) or `timeoutMs`
// passes. True when it held.
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Whether the widget shows no Loader still loading (the page's data is in).
inline bool loaded(const QWidget *root)
{
    if (!root)
        return false;
    const QList<Loader *> loaders = root->findChildren<Loader *>();
    return std::none_of(loaders.cbegin(), loaders.cend(), [](const Loader *loader) {
        return loader->isVisible() && loader->state() == Loader::State::loading;
    });
}

// Runs `task` to its end inside a local event loop; false when it threw (the message is
// printed).
template <typename T> bool finish(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    bool ok = true;
    auto run = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (const ApiException &e) {
            std::fprintf(stderr, "bench: %s\n", qPrintable(e.message));
            ok = false;
        } catch (...) {
            ok = false;
        }
        done = true;
        loop.quit();
    };
    auto runner = run();
    if (!done)
        loop.exec();
    return ok;
}

// Signs `email` (a demo account of the stand-in) in through `session`, with the two-step code
// when asked, once the session has restored. False when it failed.
inline bool signIn(Session &session, const QString &email)
{
    if (!waitFor([&] { return session.ready(); }))
        return false;
    if (!finish(session.signIn(email, QStringLiteral("korvid-demo-2026"))))
        return false;
    if (session.needsCode() && !finish(session.verify(QStringLiteral("123456"))))
        return false;
    return session.user().has_value();
}

// The stand-in service's origin that bench/run-all started (KORVID_STANDIN_ORIGIN).
inline QString standinOrigin()
{
    return qEnvironmentVariable("KORVID_STANDIN_ORIGIN");
}

} // namespace korvid::bench
