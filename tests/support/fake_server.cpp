/*
 * Runs an httplib server on a loopback port in a thread of its own and records each request whose
 * routing finishes, while Gate lets a test hold answers back. The constructor binds to a free
 * port, starts listening on a background thread and waits until the server runs, so a test may
 * send at once. stop() or the destructor opens the gate first, so that no handler stays waiting,
 * then stops and joins. Requests are appended under m_mutex from the server's threads and copied
 * out under the same mutex by requests(), lastTo() and count(). The static helpers write JSON
 * bodies for handlers.
 */
#include "fake_server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace korvid::test {

std::string FakeServer::Seen::header(const std::string &name) const
{
    const auto it = headers.find(name);
    // A missing header gives an empty string, the same as a header sent empty; with a name sent
    // more than once, only the value find() yields is returned.
    return it == headers.end() ? std::string() : it->second;
}

FakeServer::FakeServer()
{
    // Recorded before the answer goes out, so a test that has its answer also sees the request.
    m_server.set_post_routing_handler([this](const httplib::Request &req, httplib::Response &) {
        Seen seen{req.method, req.path, req.target, req.params, req.headers, req.body, req.files};
        std::lock_guard lock(m_mutex);
        m_seen.append(std::move(seen));
    });
    // Answers go out at once, not after the client's delayed acknowledgement of their head.
    m_server.set_tcp_nodelay(true);
    // Binding before the listening thread starts makes the chosen port known as soon as the
    // constructor returns.
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // Polls until the server runs, so a request sent right after construction is not refused.
    while (!m_server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Gate::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
}

void Gate::open()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = false;
    }
    // Waiters are woken after the lock is released, so they can take it at once.
    m_opened.notify_all();
}

void Gate::pass()
{
    std::unique_lock lock(m_mutex);
    // Counted before waiting, so held() and waitUntilHeld() see a handler that is blocked.
    ++m_held;
    // The predicate guards against spurious wake-ups: only a real open() lets the handler go on.
    m_opened.wait(lock, [this] { return !m_closed; });
    --m_held;
}

int Gate::held() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}

bool Gate::waitUntilHeld(int count, std::chrono::milliseconds timeout)
{
    // qWaitFor keeps processing events while it polls, so the client in the test's thread can
    // send; it returns false when the timeout passes first.
    return QTest::qWaitFor([&] { return held() >= count; }, static_cast<int>(timeout.count()));
}

FakeServer::~FakeServer()
{
    stop();
}

void FakeServer::stop()
{
    // Opened before stopping, so that no handler stays blocked in pass() while the server shuts
    // down.
    gate.open();
    // After an earlier stop() the thread is already joined, so a second call (or the destructor)
    // only reopens the gate.
    if (!m_thread.joinable())
        return;
    m_server.stop();
    m_thread.join();
}

QString FakeServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QList<FakeServer::Seen> FakeServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_seen;
}

FakeServer::Seen FakeServer::lastTo(const std::string &path) const
{
    std::lock_guard lock(m_mutex);
    // Searched from the newest, so the latest request to the path wins.
    for (auto it = m_seen.crbegin(); it != m_seen.crend(); ++it)
        if (it->path == path)
            return *it;
    return {};
}

int FakeServer::count() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_seen.size());
}

void FakeServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_seen.clear();
}

void FakeServer::json(httplib::Response &res, int status, const QByteArray &body)
{
    res.status = status;
    res.set_content(body.toStdString(), "application/json");
}

void FakeServer::data(httplib::Response &res, const QByteArray &dataJson)
{
    // dataJson goes in verbatim, so it must be valid JSON itself: "[1,2]" gives {"data":[1,2]}.
    json(res, 200, "{\"data\":" + dataJson + "}");
}

void FakeServer::error(httplib::Response &res, int status, const QString &code,
                       const QString &message, const QByteArray &fieldsJson)
{
    QJsonObject error;
    if (!code.isEmpty())
        error.insert(QStringLiteral("code"), code);
    if (!message.isEmpty())
        error.insert(QStringLiteral("message"), message);
    // Text that is not a JSON object yields an empty object here, so the answer carries "fields":
    // {}.
    if (!fieldsJson.isEmpty())
        error.insert(QStringLiteral("fields"), QJsonDocument::fromJson(fieldsJson).object());
    json(res, status,
         QJsonDocument(QJsonObject{{QStringLiteral("error"), error}})
             .toJson(QJsonDocument::Compact));
}

} // namespace korvid::test
