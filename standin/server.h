#pragma once
// The HTTP side of the stand-in service: options, routing, authentication, the envelope and
// error body, fault injection, the web pages, and the connections.
#include "body.h"
#include "world.h"

#include <httplib.h>

#include <QJsonObject>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace korvid::standin {

struct Options {
    int port = 8765;
    quint32 seed = 2026;
    int latencyMs = 0;
    int examSeconds = 0; // above 0: the longest any test attempt lasts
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

    // Connections served at once; more wait for a free one.
    static constexpr std::size_t kConnections = 64;

private:
    void _read(const httplib::Request &req, httplib::Response &res,
               const httplib::ContentReader &content);

    Service _service;
    httplib::Server _http;
};

} // namespace korvid::standin
