// Dashboard build benchmark: how long one staff dashboard takes from the service's reply to a
// painted page — the reply's bytes read into a record, the page built from it, laid out in a
// 1280 x 820 window (and a 900-wide one, where the panels stack) and painted once. The replies
// are the stand-in service's own for its largest demo school (Greenfield Academy, as its owner
// sees it) and its busiest teacher. The page goes into one window that lives for the whole run,
// as it does into the program's main window. Prints per case the median of the processor time of
// this thread (parse, build, layout, paint), the fastest and slowest runs, and the median on the
// wall clock (which also counts the waits for a processor on a busy machine).
//
// Usage: build/release/bench/dashboards [runs] [case]   (bench/dashboards builds and runs it)
// With a case, only the cases whose name contains it run ("school", "narrow").
// The stand-in is the one built beside it, or the one named by KORVID_STANDIN.
#include "api.h"
#include "main.h"
#include "screens/school.h"
#include "screens/teaching.h"
#include "session.h"
#include "settings.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace korvid;
using namespace Qt::StringLiterals;

namespace {

// Runs a task to its end inside a local event loop; false when it threw.
template <typename T> std::optional<T> runToEnd(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            result = co_await std::move(task);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "request failed: %s\n", e.what());
        }
        done = true;
        loop.quit();
    };
    auto runner = run();
    if (!done)
        loop.exec();
    return result;
}

struct Standin {
    QProcess process;
    QString origin;

    bool start()
    {
        QString program = qEnvironmentVariable("KORVID_STANDIN");
#ifdef KORVID_STANDIN_PATH
        if (program.isEmpty())
            program = QStringLiteral(KORVID_STANDIN_PATH);
#endif
        if (program.isEmpty()) {
            std::fprintf(stderr, "no stand-in service: set KORVID_STANDIN\n");
            return false;
        }
        process.setProgram(program);
        process.setArguments({u"--port"_s, u"0"_s, u"--seed"_s, u"7"_s});
        process.start();
        const QRegularExpression listening(u"listening on (http://\\S+)"_s);
        QElapsedTimer waited;
        waited.start();
        QByteArray out;
        while (waited.elapsed() < 10000 && process.waitForReadyRead(1000)) {
            out += process.readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(out));
            if (match.hasMatch()) {
                origin = match.captured(1);
                return true;
            }
        }
        std::fprintf(stderr, "the stand-in service did not start\n");
        return false;
    }

    ~Standin()
    {
        process.kill();
        process.waitForFinished();
    }
};

// The reply of `path` as the service sends it, for the account `email`.
std::optional<QByteArray> replyOf(const QString &origin, const QString &email, const QString &path,
                                  std::optional<Record> *user)
{
    Api api(origin);
    Session session(api);
    bool signedIn = false;
    runToEnd([&]() -> QCoro::Task<bool> {
        const QString password = u"korvid-demo-2026"_s;
        co_await session.signIn(email, password);
        signedIn = session.user().has_value();
        co_return signedIn;
    }());
    if (!signedIn) {
        std::fprintf(stderr, "could not sign in as %s\n", qPrintable(email));
        return std::nullopt;
    }
    *user = session.user();
    const std::optional<QJsonValue> data = runToEnd(api.get(path));
    if (!data)
        return std::nullopt;
    return QJsonDocument(QJsonObject{{u"data"_s, *data}}).toJson(QJsonDocument::Compact);
}

using Build = std::function<QWidget *(const Record &)>;

// Processor time of this thread, in milliseconds: on a machine shared with other work the wall
// clock also counts the time the benchmark waited for a processor.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The phases of one run in processor milliseconds, and the whole run on the wall clock.
struct Phases {
    double parse = 0;  // bytes to record
    double build = 0;  // record to widgets
    double layout = 0; // put into the window, laid out
    double paint = 0;  // painted once
    double wall = 0;
    double total() const { return parse + build + layout + paint; }
};

// The window the pages are shown in, as the program's main window is: made once, the page
// put into it and taken out again for each run.
class Host {
public:
    explicit Host(QSize size)
        : m_layout(new QVBoxLayout(&m_window))
    {
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_window.resize(size);
        m_window.setAttribute(Qt::WA_DontShowOnScreen);
        m_window.show();
        QCoreApplication::processEvents();
    }

    // One run: bytes to record, record to page, page laid out in the window and painted.
    Phases run(const QByteArray &reply, const Build &build, QImage &canvas)
    {
        Phases phases;
        QElapsedTimer wall;
        double mark = threadCpuMs();
        auto lap = [&mark] {
            const double now = threadCpuMs();
            return now - std::exchange(mark, now);
        };
        wall.start();
        const Record data = asMap(readAnswer(200, reply).value(u"data"_s));
        phases.parse = lap();
        std::unique_ptr<QWidget> page(build(data));
        phases.build = lap();
        m_layout->addWidget(page.get());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        m_layout->activate();
        phases.layout = lap();
        {
            QPainter painter(&canvas);
            m_window.render(&painter);
        }
        phases.paint = lap();
        phases.wall = double(wall.nsecsElapsed()) / 1e6;
        page.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return phases;
    }

private:
    QWidget m_window;
    QVBoxLayout *m_layout;
};

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void measure(const char *name, const QByteArray &reply, const Build &build, QSize size, int runs,
             const QString &only)
{
    if (!QString::fromLatin1(name).contains(only))
        return;
    Host host(size);
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    for (int n = 0; n < 3; ++n) // warm up: fonts, icons, style
        host.run(reply, build, canvas);
    QList<double> total, parse, built, laidOut, painted, wall;
    for (int n = 0; n < runs; ++n) {
        const Phases phases = host.run(reply, build, canvas);
        total << phases.total();
        parse << phases.parse;
        built << phases.build;
        laidOut << phases.layout;
        painted << phases.paint;
        wall << phases.wall;
    }
    std::printf("%-34s %4d x %3d  reply %5lld bytes  median %6.2f ms (parse %.2f, build %.2f, "
                "layout %.2f, paint %.2f)  min %.2f  max %.2f  wall clock %.2f\n",
                name, size.width(), size.height(), static_cast<long long>(reply.size()),
                median(total), median(parse), median(built), median(laidOut), median(painted),
                *std::min_element(total.cbegin(), total.cend()),
                *std::max_element(total.cbegin(), total.cend()), median(wall));
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initApplication();
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 51;
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();

    Standin standin;
    if (!standin.start())
        return 1;
    settings::setServerOrigin(standin.origin);

    std::optional<Record> owner;
    std::optional<Record> teacher;
    const auto school = replyOf(standin.origin, u"grace@demo.korvid.test"_s,
                                u"/schools/greenfield/dashboard"_s, &owner);
    const auto teaching =
        replyOf(standin.origin, u"femi@demo.korvid.test"_s, u"/teaching"_s, &teacher);
    if (!school || !teaching)
        return 1;

    const Build schoolPage = [&owner](const Record &data) {
        return schoolDashboard(data, owner, {});
    };
    const Build teachingPage = [&teacher](const Record &data) {
        return teachingDashboard(data, teacher, {});
    };
    std::printf("runs: %d (one frame is 16 ms)\n", runs);
    measure("school dashboard, wide", *school, schoolPage, {1280, 820}, runs, only);
    measure("school dashboard, narrow (stacked)", *school, schoolPage, {900, 820}, runs, only);
    measure("teaching dashboard, wide", *teaching, teachingPage, {1280, 820}, runs, only);
    measure("teaching dashboard, narrow", *teaching, teachingPage, {900, 820}, runs, only);
    return 0;
}
