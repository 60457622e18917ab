// Run by tst_api in a process of its own: one request through the Api, then the process's peak
// resident memory, so that a test can see how much a reply made the program grow.
//
//   api_probe ORIGIN PATH json|download [CAP_MIB]
//
// Prints "code=<error code or ok> bytes=<bytes received>" and then "peak=<bytes>" (VmHWM).
// A watchdog ends the process with "peak=over" and status 3 when it grows past CAP_MIB
// (default 2048), so a reply that is not bounded cannot take the machine down with it.
#include "api.h"
#include "async.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

qint64 peakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

QCoro::Task<void> run(korvid::Api &api, QString path, bool download, QString target)
{
    QString code = QStringLiteral("ok");
    qint64 bytes = 0;
    try {
        if (download) {
            QFile file(target);
            if (!file.open(QIODevice::WriteOnly)) {
                code = QStringLiteral("cannot_write");
            } else {
                bytes = co_await api.download(path, file);
            }
        } else {
            const QJsonValue data = co_await api.get(path);
            bytes = data.toString().size();
        }
    } catch (const korvid::ApiException &e) {
        code = e.code;
    }
    std::printf("code=%s bytes=%lld\n", qPrintable(code), static_cast<long long>(bytes));
    std::printf("peak=%lld\n", static_cast<long long>(peakMemory()));
    std::fflush(stdout);
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: api_probe ORIGIN PATH json|download [CAP_MIB]\n");
        return 2;
    }
    const qint64 cap = (args.size() > 4 ? args.at(4).toLongLong() : 2048) * 1024 * 1024;
    std::atomic<bool> done{false};
    std::thread watchdog([cap, &done] {
        while (!done.load()) {
            if (peakMemory() > cap) {
                std::printf("peak=over\n");
                std::fflush(stdout);
                _exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    QTemporaryDir scratch;
    korvid::Api api(args.at(1));
    korvid::detach(run(api, args.at(2), args.at(3) == u"download", scratch.filePath("file")));
    const int status = app.exec();
    done = true;
    watchdog.join();
    return status;
}
