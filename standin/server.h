#pragma once
// The HTTP side of the stand-in service: options, routing, authentication, the envelope and
// error body, fault injection, the web pages, and the connections.
#include "body.h"
#include "world.h"

#include <httplib.h>

#include <QJsonObject>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace korvid::standin {

struct Options {
    int port = 8765;
    quint32 seed = 2026;
    int latencyMs = 0;
    int examSeconds = 0; // above 0: the longest any test attempt lasts
    // The longest one request may hold its connection, from the end of the one before (or the
    // connection's start) to its answer, however steadily it trickles in; the latency is added.
    int requestSeconds = 30;
    // Served at kInstancePath, so that whoever started this process can tell that it is the
    // one answering on the port.
    std::string instance;
    struct Failure {
        std::string prefix;
        int status = 503;
    };
    std::vector<Failure> failures;
    // Tests may arm single failures at kFailNextPath (--test-control).
    bool testControl = false;
    // Every answer's texts and amounts in their stress form (long names, unbroken words, line
    // breaks, 13-digit amounts, optional members left out), for layout checks.
    bool stress = false;
};

inline constexpr const char *kInstancePath = "/standin/instance";
inline constexpr const char *kFailNextPath = "/standin/fail-next";

// Parses the command line; on a bad argument gives false and a message.
bool parseOptions(int argc, char **argv, Options &out, std::string &error);

// Largest request the service reads, and the largest single uploaded file it keeps.
inline constexpr size_t kMaxRequestBytes = 40u * 1024u * 1024u;
inline constexpr qsizetype kMaxUploadBytes = 10 * 1024 * 1024;

// Who may call a route.
enum class Access {
    Public,  // no token needed
    Pending, // a token whose second factor is still pending is enough
    User,    // a fully signed-in token
};

// Everything a handler needs for one request.
struct Ctx {
    const httplib::Request &req;
    httplib::Response &res;
    World &w;
    std::map<std::string, std::string> params; // captured path segments
    Token *token = nullptr;
    User *user = nullptr;

    // The path segment captured under `name` as an integer; 404 when it is not one.
    int id(const char *name) const;
    QString segment(const char *name) const;
    // Query parameter text ("" when absent); a positive page number (1 when absent, 400 when bad).
    QString query(const char *name) const;
    bool hasQuery(const char *name) const;
    int page() const;
    // The JSON object body ({} for an empty body; 400 when it is not a JSON object).
    QJsonObject json() const;
    // Form fields of a multipart body, or of a JSON body's members, as texts.
    QString field(const QJsonObject &json, const char *name) const;

    void ok(const QJsonValue &data);
    void okWith(const QJsonValue &data, const QJsonObject &meta);
    void bytes(const QByteArray &data, const QString &contentType, const QString &fileName);
    void html(int status, const QString &title, const QString &bodyHtml);

    // Throws 403 unless the signed-in user holds the platform permission.
    void requirePlatform(const char *permission) const;
};

using Handler = std::function<void(Ctx &)>;

class Router {
public:
    void add(const char *method, const char *pattern, Access access, Handler handler);
    // Finds the route; fills `params`. `methodMismatch` is set when only the method differs.
    struct Route {
        std::string method;
        std::vector<std::string> parts;
        Access access;
        Handler handler;
    };
    const Route *match(const std::string &method, const std::string &path,
                       std::map<std::string, std::string> &params, bool &methodMismatch) const;

private:
    std::vector<Route> _routes;
};

void addAuthRoutes(Router &r);
void addLearningRoutes(Router &r);
void addExamRoutes(Router &r);
void addCalendarRoutes(Router &r);
void addFamilyRoutes(Router &r);
void addStaffRoutes(Router &r);
void addAdminRoutes(Router &r);
void addFileRoutes(Router &r);
// Web pages (outside /api/v1) answered as HTML.
bool serveWebPage(const httplib::Request &req, httplib::Response &res, World &w);

// The service without its connections: the demo world, the routes, and the answer to one
// request. Safe to call from several threads; requests are answered one at a time.
class Service {
public:
    explicit Service(Options options);

    const Options &options() const { return _options; }
    // The address links in answers point at (http://127.0.0.1:PORT).
    void setOrigin(const QString &origin);

    // Answers a request whose body has been read and decoded: splits a form body into
    // `req.files` (400 when it is not a well formed form), then routes the request.
    void answer(httplib::Request &req, httplib::Response &res);

    // Answers one request given as its parts, with no connection: the target is the path with
    // its query, the body is as sent (its Content-Encoding not yet undone). Everything a
    // connection would get: the body limits, the routes, and an error body with each error;
    // only an exception that a handler did not expect reaches the caller here, where a
    // connection would answer it with 500.
    struct Reply {
        int status = 0;
        std::string contentType;
        std::string body;
    };
    Reply call(const std::string &method, const std::string &target,
               const httplib::Headers &headers, const std::string &body);

private:
    void _handle(const httplib::Request &req, httplib::Response &res);
    void _api(const httplib::Request &req, httplib::Response &res, const std::string &path);
    // Checks the caller's access to `route` and runs it; every failure becomes its error body.
    void _route(const Router::Route &route, Ctx &ctx);

    // Answers kept for POSTs with an Idempotency-Key, by caller, path and key; the oldest go
    // first once more than kAnsweredKept are kept.
    static constexpr std::size_t kAnsweredKept = 4096;

    Options _options;
    std::unique_ptr<World> _world;
    std::mutex _mutex;
    Router _router;
    // Failures armed at kFailNextPath, each for the next matching request only.
    struct Armed {
        std::string method; // empty: any
        std::string prefix;
        int status = 503;
    };
    std::mutex _armedMutex;
    std::vector<Armed> _armed;
    bool _failArmed(const httplib::Request &req, const std::string &path, httplib::Response &res);
    std::map<std::string, Reply> _answered;
    std::deque<std::string> _answeredOrder;
};

// Methods the service reads a request of; others are answered 405 before their body is read.
bool takesMethod(const std::string &method);
// Gives an error status that has no body yet its error body (JSON under /api/v1, else HTML).
void fillErrorBody(const httplib::Request &req, httplib::Response &res);
// The refusal of a body that BodyReader did not take; none for a complete one.
std::optional<HttpError> bodyRefusal(BodyReader::Outcome outcome);

// The workers that serve connections: `base` of them at the start, and one more whenever a
// connection comes while all are busy, up to `most`; beyond that connections wait for a free one.
class ElasticPool final : public httplib::TaskQueue {
public:
    ElasticPool(std::size_t base, std::size_t most);
    ~ElasticPool() override;
    ElasticPool(const ElasticPool &) = delete;
    ElasticPool &operator=(const ElasticPool &) = delete;

    void enqueue(std::function<void()> fn) override;
    // Serves what was taken already, then ends the workers.
    void shutdown() override;
    std::size_t workers() const;

private:
    void _startWorker(); // with _mutex held
    void _work();

    const std::size_t _most;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    std::vector<std::thread> _workers;
    std::size_t _idle = 0;
    bool _stopping = false;
};

// Cuts a connection whose request has not been answered within the limit: a client that sends
// a byte every few seconds stays within every read timeout, yet cannot hold its worker for
// ever. The clock of a connection starts when it is first seen and again at each answer on it.
// (Linux: the connections are found among the process's descriptors, looked at a few times a
// second.)
class RequestDeadline {
public:
    explicit RequestDeadline(std::chrono::milliseconds limit);
    ~RequestDeadline();
    RequestDeadline(const RequestDeadline &) = delete;
    RequestDeadline &operator=(const RequestDeadline &) = delete;

    // Watches the connections to `port` until stop().
    void start(int port);
    void stop();
    // The request from that peer has its answer.
    void answered(const std::string &ip, int port);

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kScanEvery{250};
    struct Watched {
        std::string peer;
        Clock::time_point since;
        bool cut = false;
    };
    // Connected sockets of this process on `port`, by descriptor, with their peer "ip:port".
    static std::map<int, std::string> connectionsOn(int port);
    static std::optional<std::string> peerOf(int fd, int port);
    void _scan(const std::map<int, std::string> &open); // with _mutex held

    const std::chrono::milliseconds _limit;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::thread _watch;
    bool _stopping = false;
    int _watchedPort = 0;
    std::map<int, Watched> _watched;
    std::map<std::string, Clock::time_point> _answered;
};

// The service on a loopback port.
class Server {
public:
    explicit Server(Options options);
    // Binds to 127.0.0.1; gives the bound port, or -1. The port is never shared with another
    // listener.
    int bind();
    // Serves until stop() is called.
    void run();
    void stop();

    // Workers ready at the start, and the most connections served at once; more wait for a
    // free worker.
    static constexpr std::size_t kConnections = 64;
    static constexpr std::size_t kMaxConnections = 512;

private:
    void _read(const httplib::Request &req, httplib::Response &res,
               const httplib::ContentReader &content);

    Service _service;
    RequestDeadline _deadline;
    int _port = 0;
    httplib::Server _http;
};

} // namespace korvid::standin
