#pragma once
// A real HTTP server on a free loopback port for tests: each test installs the handlers it
// needs on http() and reads back what the client sent through requests().
#include <httplib.h>

#include <QByteArray>
#include <QList>
#include <QString>
#include <chrono>
#include <mutex>
#include <thread>

namespace korvid::test {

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
    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString origin() const;

    QList<Seen> requests() const;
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
