// The exam screen's running costs: the CPU time of one tick of a 50-question attempt (the clock
// moving by a second, with every question button and the status line checked), and how often
// the idle page wakes the UI thread. A small loopback service answers the attempt.
//
//   exam-tick [ticks] [idle-seconds]      (bench/exam_tick runs it from the release build)
//
// Prints the median, lowest and highest CPU time per tick, and the wake-ups per second of the
// idle page: with a choice question shown (nothing focused) and with a text answer focused (its
// caret blinks). Then the hand-in road: text typed, "Hand in now" and its question answered at
// once, until the page has closed (the typed answer sent first, then the hand-in).
#include "api.h"
#include "clock.h"
#include "main.h"
#include "screens/exams.h"
#include "session.h"
#include "ui/navigation.h"

#include <httplib.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

using namespace korvid;

namespace {

constexpr int questionCount = 50;

QByteArray startReply()
{
    static const char *const types[] = {"single", "multiple", "true_false", "short_text", "essay"};
    QJsonArray questions;
    for (int n = 0; n < questionCount; ++n) {
        const QString type = QString::fromLatin1(types[n % 5]);
        QJsonArray options;
        if (n % 5 < 3) {
            for (int k = 0; k < 4; ++k) {
                options.append(QJsonObject{
                    {QStringLiteral("id"), n * 10 + k},
                    {QStringLiteral("label"),
                     QStringLiteral("Option %1 of question %2").arg(k + 1).arg(n + 1)}});
            }
        }
        questions.append(QJsonObject{
            {QStringLiteral("id"), n + 1},
            {QStringLiteral("type"), type},
            {QStringLiteral("prompt"),
             QStringLiteral("Question %1: which of these is right?").arg(n + 1)},
            {QStringLiteral("marks"), 2},
            {QStringLiteral("options"), options},
            // Every other question answered already, so the panel shows both looks.
            {QStringLiteral("answer"),
             n % 2 ? QJsonValue(QJsonValue::Null)
                   : (n % 5 < 3 ? QJsonValue(n * 10) : QJsonValue(QStringLiteral("an answer")))}});
    }
    const QJsonObject attempt{{QStringLiteral("questions"), questions},
                              {QStringLiteral("seconds_left"), 3 * 3600},
                              {QStringLiteral("free_navigation"), true}};
    return "{\"data\":" + QJsonDocument(attempt).toJson(QJsonDocument::Compact) + "}";
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the event loop for `seconds` and counts how often the thread woke from a real sleep
// (a wait of at least a millisecond), and how many passes the loop made in all.
std::pair<double, double> wakeUps(int seconds)
{
    auto *dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer asleep;
    int woken = 0;
    int passes = 0;
    const auto blocking = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock,
                                           [&] { asleep.start(); });
    const auto awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [&] {
        ++passes;
        if (asleep.isValid() && asleep.nsecsElapsed() >= 1000000)
            ++woken;
        asleep.invalidate();
    });
    // A loop of its own: quitting the application would ask the open test's window to close.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(blocking);
    QObject::disconnect(awake);
    return {double(woken) / seconds, double(passes) / seconds};
}

} // namespace

int main(int argc, char *argv[])
{
    // The offscreen platform and Qt's own event loop: no display, and a dispatcher that says
    // when it sleeps and wakes.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_NO_GLIB", "1");
    QApplication app(argc, argv);
    initApplication();
    const int ticks = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    const int idleSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 10;

    httplib::Server server;
    const QByteArray reply = startReply();
    server.Post(R"(/api/v1/schools/bench/exams/1/start)",
                [&](const httplib::Request &, httplib::Response &res) {
                    res.set_content(reply.toStdString(), "application/json");
                });
    server.Post(R"(/api/v1/schools/bench/exams/1/answer)",
                [](const httplib::Request &, httplib::Response &res) {
                    res.set_content(R"({"data":{"seconds_left":10800}})", "application/json");
                });
    server.Post(R"(/api/v1/schools/bench/exams/1/submit)",
                [](const httplib::Request &, httplib::Response &res) {
                    res.set_content(R"({"data":{"handed_in":true}})", "application/json");
                });
    server.set_tcp_nodelay(true); // answers go out whole, as the stand-in sends them
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    int result = 0;
    {
        Api api(QStringLiteral("http://127.0.0.1:%1").arg(port));
        Session session(api);
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *stack = new PageStack(new QWidget, &window);
        layout->addWidget(stack);
        window.resize(1280, 820);
        window.show();
        const QDateTime start = QDateTime::currentDateTime();
        clock::setNow(start);
        TakeExamPage *page = TakeExamPage::open(
            stack, session, QStringLiteral("bench"),
            Record{{QStringLiteral("id"), 1}, {QStringLiteral("title"), QStringLiteral("Bench")}});
        QElapsedTimer waited;
        waited.start();
        while (page->phase() != TakeExamPage::Phase::running && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (page->phase() != TakeExamPage::Phase::running ||
            page->questionCount() != questionCount) {
            std::fprintf(stderr, "the attempt did not start\n");
            result = 1;
        } else {
            page->goTo(2); // a choice question: nothing takes the keyboard focus
            page->setFocus();
            for (int n = 0; n < 10; ++n)
                QCoreApplication::processEvents();

            // One tick: the clock one second on, the page brought up to date and painted.
            std::vector<double> costs;
            for (int n = -5; n < ticks; ++n) { // five to warm up
                clock::setNow(start.addSecs(n + 6));
                const double before = threadCpuMs();
                page->tick();
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                const double after = threadCpuMs();
                if (n >= 0)
                    costs.push_back(after - before);
            }
            std::printf("tick of a %d-question exam over %d ticks: median %.3f ms CPU, lowest "
                        "%.3f ms, highest %.3f ms\n",
                        questionCount, ticks, median(costs),
                        *std::min_element(costs.begin(), costs.end()),
                        *std::max_element(costs.begin(), costs.end()));

            // The idle page on the real clock.
            clock::setNow(std::nullopt);
            const auto [idle, idlePasses] = wakeUps(idleSeconds);
            std::printf("idle page, choice question shown: %.2f wake-ups per second (%.2f loop "
                        "passes)\n",
                        idle, idlePasses);
            page->goTo(3);
            auto *field = window.findChild<QLineEdit *>(QStringLiteral("answer-4"));
            if (field)
                field->setFocus();
            const auto [typing, typingPasses] = wakeUps(idleSeconds);
            std::printf("idle page, text answer focused (caret blinking): %.2f wake-ups per "
                        "second (%.2f loop passes)\n",
                        typing, typingPasses);

            // The hand-in road, on the real clock: typed text still inside its delay, "Hand in
            // now", the question answered yes, until the page is gone.
            if (field) {
                field->setText(QStringLiteral("typed just now"));
                Q_EMIT field->textEdited(field->text());
            }
            QPointer<TakeExamPage> open(page);
            QElapsedTimer road;
            road.start();
            if (auto *handIn = window.findChild<QPushButton *>(QStringLiteral("hand-in-now")))
                handIn->click();
            QPushButton *yes = nullptr;
            while (!yes && road.elapsed() < 5000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                for (auto *button :
                     window.findChildren<QPushButton *>(QStringLiteral("confirm-ok")))
                    yes = button->isVisible() ? button : yes;
            }
            const qint64 asked = road.nsecsElapsed();
            if (yes)
                yes->click();
            while (open && stack->depth() > 1 && road.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            if (stack->depth() > 1) {
                std::fprintf(stderr, "the hand-in did not close the page\n");
                result = 1;
            }
            std::printf("hand-in road: %.1f ms from the question answered to the page closed "
                        "(the question open after %.1f ms)\n",
                        double(road.nsecsElapsed() - asked) / 1e6, double(asked) / 1e6);
            std::fflush(stdout);
        }
    }
    server.stop();
    serving.join();
    return result;
}
