// Long alert histories: the alerts page after 20 pages of 50 alerts (1,000 rows), and the time
// to append one more page, from pressing "Show older alerts" until the new rows are laid out
// and painted. The pages come over real HTTP from a server on loopback whose answers are made
// before the clock starts. Prints one line per run and the medians; bench/alerts runs it.
//
// Usage: alerts-append [runs]
#include "api.h"
#include "screens/notifications.h"
#include "session.h"
#include "settings.h"
#include "ui/blocks.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <httplib.h>
#include <thread>
#include <vector>

using namespace korvid;
using namespace Qt::StringLiterals;

namespace {

constexpr int pageSize = 50;
constexpr int pagesBefore = 20;
constexpr int newestId = 100000;

// The answer for the page of alerts older than `before`.
std::string alertsPage(int before)
{
    QJsonArray items;
    for (int id = before - 1; id >= before - pageSize; --id) {
        QJsonObject item{
            {u"id"_s, id},
            {u"read"_s, id % 3 == 0},
            {u"title"_s, u"New mark in Mathematics (%1)"_s.arg(id)},
            {u"body"_s, id % 4 == 0 ? QString()
                                    : u"Your work \"Fractions and decimals\" has "
                                      "been marked: 17 out of 20. Well done."_s},
            {u"created_at"_s, u"2025-01-%1T09:30:00Z"_s.arg(1 + id % 28, 2, 10, QLatin1Char('0'))}};
        if (id % 2 == 0)
            item.insert(u"link"_s, u"/i/greenfield/assignments/%1"_s.arg(id));
        items.append(item);
    }
    const QJsonObject answer{{u"data"_s, items},
                             {u"meta"_s, QJsonObject{{u"next_before"_s, before - pageSize}}}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
}

// CPU time the calling (UI) thread has used, in milliseconds: what the page itself costs,
// without the time spent waiting for the answer.
double threadCpuMs()
{
#ifdef CLOCK_THREAD_CPUTIME_ID
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
#else
    return 0;
#endif
}

// Resident memory of the process now, in KB (0 where it cannot be read).
long residentKb()
{
    QFile statm(u"/proc/self/statm"_s);
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

void run(QCoro::Task<> task)
{
    QEventLoop loop;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!done)
        loop.exec();
}

// Lays out and paints everything that is pending, as the next frame would.
void present(QWidget *window)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    window->repaint();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

    // Every page the runs ask for, made before the clock starts.
    std::map<int, std::string> pages;
    for (int n = 0; n <= pagesBefore + 1; ++n) {
        const int before = newestId + 1 - n * pageSize;
        pages[before] = alertsPage(before);
    }
    httplib::Server server;
    server.Get("/api/v1/notifications", [&pages](const httplib::Request &req,
                                                 httplib::Response &res) {
        const int before =
            req.has_param("before") ? std::stoi(req.get_param_value("before")) : newestId + 1;
        const auto page = pages.find(before);
        res.set_content(page == pages.end() ? R"({"data":[]})" : page->second, "application/json");
    });
    server.set_tcp_nodelay(true); // answers go out whole, as the stand-in sends them
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    const QString origin = u"http://127.0.0.1:%1"_s.arg(port);
    settings::setServerOrigin(origin);

    Api api(origin);
    Session session(api);
    std::vector<double> wallMs;
    std::vector<double> uiMs;
    std::vector<double> fetchMs;
    long rowsKb = 0;
    for (int r = 0; r < runs; ++r) {
        auto window = std::make_unique<QWidget>();
        auto *page = new NotificationsPage(session);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        window->resize(1280, 820);
        window->show();
        while (page->loading() || page->items().isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        present(window.get());
        const long firstPageKb = residentKb();
        for (int n = 1; n < pagesBefore; ++n)
            run(page->_load());
        present(window.get());
        if (r == 0)
            rowsKb = residentKb() - firstPageKb; // later runs reuse what the first one freed

        // The same answer fetched alone: what the loopback and the JSON reader take of it.
        QElapsedTimer fetchClock;
        fetchClock.start();
        const Query older{{u"before"_s, QString::number(page->nextBefore().value_or(0))}};
        run(api.getFull(u"/notifications"_s, older).then([](const QJsonObject &) {}));
        fetchMs.push_back(double(fetchClock.nsecsElapsed()) / 1e6);

        auto *olderButton = page->findChild<QPushButton *>(u"alerts-older"_s);
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = threadCpuMs();
        olderButton->click();
        while (page->loading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        present(window.get());
        uiMs.push_back(threadCpuMs() - cpuBefore);
        wallMs.push_back(double(clock.nsecsElapsed()) / 1e6);

        if (page->items().size() != (pagesBefore + 1) * pageSize) {
            std::fprintf(stderr, "run %d: %lld rows instead of %d\n", r + 1,
                         static_cast<long long>(page->items().size()),
                         (pagesBefore + 1) * pageSize);
            return 1;
        }
        std::printf("run %d: appending 50 rows to 1000: %.1f ms on the UI thread, %.1f ms from "
                    "the press to the painted rows (the answer alone: %.1f ms)\n",
                    r + 1, uiMs.back(), wallMs.back(), fetchMs.back());
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::printf("median UI-thread time to append page 21: %.1f ms (target under 50 ms)\n",
                median(uiMs));
    std::printf("median from the press to the painted rows: %.1f ms, of which the answer over "
                "loopback alone takes %.1f ms\n",
                median(wallMs), median(fetchMs));
    std::printf("memory of 950 more rows (50 to 1000): %ld KB\n", rowsKb);
    server.stop();
    serving.join();
    return 0;
}
