// A hostile answer: the alerts page given ten alerts whose titles and texts are a million
// characters each (a 10 MB answer over real HTTP from a loopback server), timed from the
// request to the painted page. Labels cut what the service sends before layout, so the page
// must paint within a second. Prints one line per run, the median and a report line.
//
// Usage: long-titles [runs]
#include "api.h"
#include "bench_kit.h"
#include "screens/notifications.h"
#include "session.h"
#include "settings.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVBoxLayout>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <thread>

using namespace korvid;
using namespace Qt::StringLiterals;

namespace {

constexpr int alerts = 10;
constexpr int characters = 1000000;

std::string longAlerts()
{
    QJsonArray items;
    for (int id = alerts; id >= 1; --id) {
        items.append(QJsonObject{{u"id"_s, id},
                                 {u"read"_s, false},
                                 {u"title"_s, QString(characters, QChar(u'a' + id))},
                                 {u"body"_s, QString(characters / 2, u'b') + u" end"_s},
                                 {u"created_at"_s, u"2025-01-10T09:30:00Z"_s}});
    }
    const QJsonObject answer{{u"data"_s, items}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    const std::string answer = longAlerts();
    httplib::Server server;
    server.Get("/api/v1/notifications",
               [&answer](const httplib::Request &, httplib::Response &res) {
                   // Not a type the server compresses: Qt refuses to inflate an answer this
                   // repetitive
                   // (its guard against decompression bombs), and the text must arrive whole.
                   res.set_content(answer, "application/octet-stream");
               });
    server.set_tcp_nodelay(true);
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&server] { server.listen_after_bind(); });
    const QString origin = u"http://127.0.0.1:%1"_s.arg(port);
    settings::setServerOrigin(origin);

    Api api(origin);
    Session session(api);
    // The answer alone first: it must be taken whole (it is under the JSON limit).
    bool fetched = false;
    QString failure;
    auto fetch = [&]() -> QCoro::Task<> {
        try {
            const QString path = u"/notifications"_s;
            const QJsonObject whole = co_await api.getFull(path);
            fetched = whole.value(u"data"_s).toArray().size() == alerts;
        } catch (const ApiException &e) {
            failure = e.code + u' ' + e.message;
        }
    };
    QElapsedTimer fetchClock;
    fetchClock.start();
    auto fetching = fetch();
    while (!fetched && failure.isEmpty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (!fetched) {
        std::fprintf(stderr, "the answer was not taken: %s\n", qPrintable(failure));
        server.stop();
        serving.join();
        return 1;
    }
    std::printf("the answer alone (%zu bytes): %.1f ms\n", answer.size(),
                double(fetchClock.nsecsElapsed()) / 1e6);
    QList<double> samples;
    for (int r = 0; r < runs; ++r) {
        QElapsedTimer clock;
        clock.start();
        auto window = std::make_unique<QWidget>();
        auto *page = new NotificationsPage(session);
        auto *column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(page);
        window->resize(1280, 820);
        window->show();
        while (page->loading() || page->items().isEmpty())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        window->repaint();
        samples.append(double(clock.nsecsElapsed()) / 1e6);
        std::printf("run %d: %lld alerts of %d characters, painted in %.1f ms\n", r + 1,
                    static_cast<long long>(page->items().size()), characters, samples.last());
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bench::report("long_titles", samples, 1000,
                  u"answer_bytes=%1"_s.arg(static_cast<qulonglong>(answer.size())));
    server.stop();
    serving.join();
    return 0;
}
