#pragma once
// A real HTTP server on a free loopback port for tests: each test installs the handlers it
// needs on http() and reads back what the client sent through requests().
#include <httplib.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace korvid::test {

// Holds a server's answers back until the test releases them, so that a test can act while a
// request is in flight (close the page, sign out, start a newer load). A handler calls pass()
// before answering; while the gate is closed, pass() waits. Thread-safe.
//
//     server.gate.close();
//     server.http().Get("/api/v1/home", [&](const auto &, auto &res) {
//         server.gate.pass();
//         FakeServer::data(res, "{}");
//     });
//     ... start the load ...
//     QVERIFY(server.gate.waitUntilHeld(1));
//     ... close the page ...
//     server.gate.open();
class Gate {
public:
    ~Gate() { open(); }

    void close();
    // Lets every held answer through, and every later one.
    void open();
    // Called by a handler: returns at once while open, else when the gate opens.
    void pass();
    // Answers held right now.
    int held() const;
    // Waits (processing the test's events) until at least `count` answers are held.
    bool waitUntilHeld(int count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_closed = false;
    int m_held = 0;
};

class FakeServer {
public:
    // One request as the server received it.
    struct Seen {
        std::string method;
        std::string path;       // without the query
        std::string target;     // path with query, as sent
        httplib::Params params; // decoded query parameters
        httplib::Headers headers;
        std::string body;
        httplib::MultipartFormDataMap files; // multipart parts (text and file parts)
        std::string header(const std::string &name) const;
    };

    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer &) = delete;
    FakeServer &operator=(const FakeServer &) = delete;

    httplib::Server &http() { return m_server; }
    // Stops listening, after letting held answers through: from then on the service cannot be
    // reached (a connection to the port is refused). The destructor does the same.
    void stop();
    // For handlers that hold their answer back (opened before the server stops).
    Gate gate;
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString origin() const;

    QList<Seen> requests() const;
    // The latest request to this path; an empty Seen when there was none. Safer than
    // requests().last() when a page asks for more right after the request a test looks at.
    Seen lastTo(const std::string &path) const;
    int count() const;
    void clearRequests();

    // Common answers.
    static void json(httplib::Response &res, int status, const QByteArray &body);
    static void data(httplib::Response &res, const QByteArray &dataJson); // {"data": ...}
    static void error(httplib::Response &res, int status, const QString &code,
                      const QString &message, const QByteArray &fieldsJson = {});

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    QList<Seen> m_seen;
};

} // namespace korvid::test
