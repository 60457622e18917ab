#include "server.h"

#include "stress.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef __linux__
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace korvid::standin {

namespace {

// A path counts as an API path only if it equals this prefix or starts with it followed by "/", so
// "/api/v1x" does not.
const std::string kApiPrefix = "/api/v1";

std::string toJson(const QJsonObject &object)
{
    // This goes through serialize(), so ordered placeholders made by the handler on this thread
    // since the last resetOrdered() are expanded in the body.
    return serialize(object).toStdString();
}

void writeError(httplib::Response &res, const HttpError &e)
{
    QJsonObject err{{QStringLiteral("code"), e.code}, {QStringLiteral("message"), e.message}};
    if (!e.fields.isEmpty()) {
        err.insert(QStringLiteral("fields"), e.fields);
    }
    res.status = e.status;
    res.set_content(toJson({{QStringLiteral("error"), err}}), "application/json");
}

// Empty segments are dropped, so "/a//b/" gives ["a","b"] and "/" gives an empty list. A trailing
// slash therefore matches the same route as no slash.
std::vector<std::string> splitPath(const std::string &path)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : path) {
        if (c == '/') {
            if (!current.empty()) {
                parts.push_back(current);
            }
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    if (!current.empty()) {
        parts.push_back(current);
    }
    return parts;
}

bool parseInt(const std::string &text, long long low, long long high, long long &out)
{
    // Only unsigned ASCII digits are accepted. Capping the length at 18 digits keeps value * 10
    // within long long. Leading zeros pass, so "007" reads as 7.
    if (text.empty() || text.size() > 18) {
        return false;
    }
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + (c - '0');
    }
    if (value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

QString escapeHtml(const QString &text)
{
    return text.toHtmlEscaped();
}

} // namespace

bool parseOptions(int argc, char **argv, Options &out, std::string &error)
{
    // Each option is taken either as "--opt=value" or as "--opt value". On failure the message is
    // left in error and out may be partly filled. "--help" also returns false, with the usage text
    // as the message.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--test-control") {
            out.testControl = true;
            continue;
        }
        std::string value;
        const auto eq = arg.find('=');
        // Each rfind(x, 0) == 0 is a starts-with test. A name such as "--portx" passes here but
        // reaches the final else below and is reported as unknown.
        const bool needsValue = arg.rfind("--port", 0) == 0 || arg.rfind("--seed", 0) == 0 ||
                                arg.rfind("--latency-ms", 0) == 0 ||
                                arg.rfind("--exam-seconds", 0) == 0 ||
                                arg.rfind("--request-seconds", 0) == 0 ||
                                arg.rfind("--instance", 0) == 0 || arg.rfind("--fail", 0) == 0;
        if (arg == "--stress") {
            out.stress = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            error = "usage: korvid-standin [--port N] [--seed N] [--latency-ms N] "
                    "[--exam-seconds N] [--request-seconds N] [--instance TEXT] "
                    "[--fail PATH_PREFIX[:STATUS]]... [--test-control] [--stress]";
            return false;
        }
        if (!needsValue) {
            error = "unknown option: " + arg;
            return false;
        }
        // The split happens at the first "=", so any later "=" signs stay in the value.
        if (eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            error = "missing value for " + arg;
            return false;
        }
        long long n = 0;
        if (arg == "--port") {
            if (!parseInt(value, 0, 65535, n)) {
                error = "--port takes a number from 0 to 65535";
                return false;
            }
            out.port = static_cast<int>(n);
        } else if (arg == "--seed") {
            if (!parseInt(value, 0, 4294967295LL, n)) {
                error = "--seed takes a whole number";
                return false;
            }
            out.seed = static_cast<quint32>(n);
        } else if (arg == "--latency-ms") {
            if (!parseInt(value, 0, 60000, n)) {
                error = "--latency-ms takes a number from 0 to 60000";
                return false;
            }
            out.latencyMs = static_cast<int>(n);
        } else if (arg == "--exam-seconds") {
            if (!parseInt(value, 1, 86400, n)) {
                error = "--exam-seconds takes a number from 1 to 86400";
                return false;
            }
            out.examSeconds = static_cast<int>(n);
        } else if (arg == "--request-seconds") {
            if (!parseInt(value, 1, 3600, n)) {
                error = "--request-seconds takes a number from 1 to 3600";
                return false;
            }
            out.requestSeconds = static_cast<int>(n);
        } else if (arg == "--instance") {
            const bool plain = !value.empty() && value.size() <= 128 &&
                               std::all_of(value.begin(), value.end(), [](char c) {
                                   return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                          (c >= '0' && c <= '9') || c == '-' || c == '_';
                               });
            if (!plain) {
                error = "--instance takes 1 to 128 letters, digits, '-' or '_'";
                return false;
            }
            out.instance = value;
        } else if (arg == "--fail") {
            Options::Failure f;
            // The split happens at the last colon. For example, "/exams:503" gives prefix "/exams"
            // and status 503. Without a colon the whole value is the prefix and f.status is left
            // as Failure sets it.
            const auto colon = value.rfind(':');
            f.prefix = value;
            if (colon != std::string::npos) {
                if (!parseInt(value.substr(colon + 1), 400, 599, n)) {
                    error = "--fail status must be from 400 to 599";
                    return false;
                }
                f.status = static_cast<int>(n);
                f.prefix = value.substr(0, colon);
            }
            // This check comes after the split, so ":503" on its own is refused.
            if (f.prefix.empty() || f.prefix[0] != '/') {
                error = "--fail takes a path beginning with /";
                return false;
            }
            out.failures.push_back(f);
        } else {
            error = "unknown option: " + arg;
            return false;
        }
    }
    return true;
}

int Ctx::id(const char *name) const
{
    auto it = params.find(name);
    long long n = 0;
    // A missing, non-numeric or out-of-range id answers 404, as for an unknown record, not 400.
    // The upper bound keeps it within int.
    if (it == params.end() || !parseInt(it->second, 1, 2000000000LL, n)) {
        throw HttpError::notFound();
    }
    return static_cast<int>(n);
}

QString Ctx::segment(const char *name) const
{
    auto it = params.find(name);
    return it == params.end() ? QString() : qs(it->second);
}

QString Ctx::query(const char *name) const
{
    // An absent parameter and an empty one both give an empty string, and hasQuery() tells them
    // apart.
    return req.has_param(name) ? qs(req.get_param_value(name)) : QString();
}

bool Ctx::hasQuery(const char *name) const
{
    return req.has_param(name);
}

int Ctx::page() const
{
    if (!req.has_param("page")) {
        return 1;
    }
    long long n = 0;
    // A page outside 1..100000 answers 400, while no page parameter at all means page 1.
    if (!parseInt(req.get_param_value("page"), 1, 100000, n)) {
        throw HttpError::badRequest(
            QStringLiteral("The page must be a whole number of 1 or more."));
    }
    return static_cast<int>(n);
}

QJsonObject Ctx::json() const
{
    if (req.is_multipart_form_data()) {
        throw HttpError::badRequest(QStringLiteral("This request takes a JSON body."));
    }
    // An empty body counts as an empty object, so handlers see every field as missing. A JSON
    // array or scalar body answers 400.
    if (req.body.empty()) {
        return {};
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) {
        throw HttpError::badRequest(QStringLiteral("The request body is not a JSON object."));
    }
    return doc.object();
}

QString Ctx::field(const QJsonObject &json, const char *name) const
{
    // Form requests read the part's content by name and ignore the JSON object.
    if (req.is_multipart_form_data()) {
        auto it = req.files.find(name);
        return it == req.files.end() ? QString() : qs(it->second.content);
    }
    const QJsonValue v = json.value(QLatin1String(name));
    if (v.isString()) {
        return v.toString();
    }
    if (v.isDouble()) {
        // For example, 3 gives "3" and 2.5 gives "2.5".
        return QString::number(v.toDouble());
    }
    if (v.isBool()) {
        // true gives "1" and false gives an empty string, so an empty result stands for false,
        // absent, null, an object or an array alike.
        return v.toBool() ? QStringLiteral("1") : QString();
    }
    return {};
}

void Ctx::ok(const QJsonValue &data)
{
    res.status = 200;
    // In stress mode the payload passes through stressed() before it is wrapped as {"data": ...}.
    const QJsonValue shown = w.stress ? stressed(data) : data;
    res.set_content(toJson({{QStringLiteral("data"), shown}}), "application/json");
}

void Ctx::okWith(const QJsonValue &data, const QJsonObject &meta)
{
    res.status = 200;
    const QJsonValue shown = w.stress ? stressed(data) : data;
    res.set_content(toJson({{QStringLiteral("data"), shown}, {QStringLiteral("meta"), meta}}),
                    "application/json");
}

void Ctx::bytes(const QByteArray &data, const QString &contentType, const QString &fileName)
{
    res.status = 200;
    res.set_header("Content-Disposition",
                   ss(QStringLiteral("attachment; filename=\"%1\"").arg(safeFileName(fileName))));
    res.set_content(data.toStdString(), ss(contentType));
}

void Ctx::html(int status, const QString &title, const QString &bodyHtml)
{
    res.status = status;
    const QString page =
        QStringLiteral(
            "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>%1 · "
            "KORVID</title><style>body{font-family:system-ui,sans-serif;margin:0;background:"
            "#f6f7fb;color:#141b4d}header{background:#fff;border-bottom:1px solid #e6e9f2;padding:"
            "16px 32px;font-weight:800;color:#e3121b;letter-spacing:.8px}main{max-width:760px;"
            "margin:32px auto;background:#fff;border:1px solid #e6e9f2;border-radius:12px;padding:"
            "24px 32px}h1{margin-top:0}p{line-height:1.5}.muted{color:#5a6075}</style></head>"
            "<body><header>KORVID</header><main><h1>%1</h1>%2<p class=\"muted\">This is the "
            "KORVID stand-in service used for development and the demo.</p></main></body></html>")
            .arg(escapeHtml(title), bodyHtml);
    res.set_content(page.toStdString(), "text/html; charset=utf-8");
}

void Ctx::requirePlatform(const char *permission) const
{
    // Having no signed-in user answers 403 here, not 401.
    if (user == nullptr || !w.canPlatform(*user, QLatin1String(permission))) {
        throw HttpError::forbidden(
            QStringLiteral("Only KORVID staff with the right permission can do this."));
    }
}

void Router::add(const char *method, const char *pattern, Access access, Handler handler)
{
    // The pattern is split once at registration. Segments starting with ':' capture the request
    // segment under the name after the colon.
    _routes.push_back({method, splitPath(pattern), access, std::move(handler)});
}

const Router::Route *Router::match(const std::string &method, const std::string &path,
                                   std::map<std::string, std::string> &params,
                                   bool &methodMismatch) const
{
    // Routes are tried in the order they were added, and the first one matching both path and
    // method wins. For example, "/exams/:id" against "/exams/7" captures id = "7". A path that
    // matches only under another method sets methodMismatch, so the caller answers 405 instead of
    // 404. params is written only on success.
    const std::vector<std::string> parts = splitPath(path);
    methodMismatch = false;
    for (const Route &r : _routes) {
        if (r.parts.size() != parts.size()) {
            continue;
        }
        std::map<std::string, std::string> captured;
        bool same = true;
        for (size_t i = 0; i < parts.size() && same; ++i) {
            if (!r.parts[i].empty() && r.parts[i][0] == ':') {
                captured[r.parts[i].substr(1)] = parts[i];
            } else if (r.parts[i] != parts[i]) {
                same = false;
            }
        }
        if (!same) {
            continue;
        }
        if (r.method != method) {
            methodMismatch = true;
            continue;
        }
        params = std::move(captured);
        return &r;
    }
    return nullptr;
}

bool takesMethod(const std::string &method)
{
    // These are the only methods let through; any other method gets 405 before httplib reads a
    // body for it.
    return method == "GET" || method == "HEAD" || method == "POST" || method == "PUT" ||
           method == "PATCH" || method == "DELETE" || method == "OPTIONS";
}

void fillErrorBody(const httplib::Request &req, httplib::Response &res)
{
    // Responses that already have a body or a status below 400 are left untouched. For example, a
    // 404 from the router keeps its JSON.
    if (res.status < 400 || !res.body.empty()) {
        return;
    }
    HttpError e;
    e.status = res.status;
    if (res.status == 413) {
        e.code = QStringLiteral("too_large");
        e.message = QStringLiteral("The request is too large.");
    } else if (res.status == 404) {
        e = HttpError::notFound();
    } else if (res.status == 405) {
        e.code = QStringLiteral("method_not_allowed");
        e.message = QStringLiteral("This address does not take that kind of request.");
    } else if (res.status < 500) {
        e.code = QStringLiteral("bad_request");
        e.message = QStringLiteral("The request could not be read.");
    } else {
        e.code = QStringLiteral("server_error");
        e.message = QStringLiteral("Something went wrong on our side. Try again.");
    }
    // API paths get the JSON error shape and other paths a bare HTML page. The messages are fixed
    // strings, so none needs escaping.
    if (req.path == kApiPrefix || req.path.rfind(kApiPrefix + "/", 0) == 0) {
        writeError(res, e);
    } else {
        res.set_content("<!doctype html><title>KORVID</title><p>" + ss(e.message) + "</p>",
                        "text/html; charset=utf-8");
    }
}

std::optional<HttpError> bodyRefusal(BodyReader::Outcome outcome)
{
    switch (outcome) {
    case BodyReader::Outcome::Complete:
        // No value means the body was read whole and the request goes ahead.
        return std::nullopt;
    case BodyReader::Outcome::TooLarge:
        return HttpError{
            413, QStringLiteral("too_large"), QStringLiteral("The request is too large."), {}};
    case BodyReader::Outcome::Undecodable:
        return HttpError::badRequest(
            QStringLiteral("The request body does not decode in its Content-Encoding."));
    case BodyReader::Outcome::UnknownEncoding:
        return HttpError{415,
                         QStringLiteral("unsupported_encoding"),
                         QStringLiteral("The request body's Content-Encoding is not supported; "
                                        "send it as it is, or in gzip, deflate or br."),
                         {}};
    }
    // This is reached only for a value outside the listed outcomes.
    return std::nullopt;
}

// ---- Service -------------------------------------------------------------------------------

Service::Service(Options options)
    : _options(std::move(options))
    , _world(std::make_unique<World>(_options.seed))
{
    // The options are copied into the World before any route is registered, so handlers see them
    // from the first request.
    _world->attemptSecondsCap = _options.examSeconds;
    _world->stress = _options.stress;
    // The order of these calls is the order in which Router::match tries the routes, so it decides
    // which route wins where patterns overlap.
    addAuthRoutes(_router);
    addLearningRoutes(_router);
    addExamRoutes(_router);
    addCalendarRoutes(_router);
    addFamilyRoutes(_router);
    addStaffRoutes(_router);
    addAdminRoutes(_router);
    addFileRoutes(_router);
}

void Service::setOrigin(const QString &origin)
{
    // Handlers read the World under the same mutex.
    std::lock_guard lock(_mutex);
    _world->origin = origin;
}

void Service::answer(httplib::Request &req, httplib::Response &res)
{
    // The body has already been decoded by BodyReader, so the form is split here from those bytes.
    // Any parts httplib set are replaced, and a form that does not parse answers 400 before
    // routing.
    if (req.method != "GET" && req.method != "HEAD" && req.is_multipart_form_data()) {
        req.files.clear();
        if (!parseForm(req.get_header_value("Content-Type"), req.body, req.files)) {
            writeError(res, HttpError::badRequest(QStringLiteral("The form could not be read.")));
            return;
        }
    }
    _handle(req, res);
}

Service::Reply Service::call(const std::string &method, const std::string &target,
                             const httplib::Headers &headers, const std::string &body)
{
    // This runs a request in process, without a socket, along the same path as one from the
    // network. The path is URL-decoded, the query is parsed, the body is held to the same limit,
    // and httplib's error bodies are filled in the same way.
    httplib::Request req;
    req.method = method;
    req.target = target;
    const std::size_t query = target.find('?');
    req.path = httplib::detail::decode_url(target.substr(0, query), false);
    if (query != std::string::npos) {
        httplib::detail::parse_query_text(target.substr(query + 1), req.params);
    }
    req.headers = headers;
    httplib::Response res;
    if (!takesMethod(method)) {
        res.status = 405;
    } else {
        BodyReader reader(req.get_header_value("Content-Encoding"), kMaxRequestBytes);
        reader.take(body.data(), body.size());
        if (const auto refusal = bodyRefusal(reader.finish())) {
            writeError(res, *refusal);
        } else {
            req.body = std::move(reader.body());
            answer(req, res);
        }
    }
    // A status still at -1 means no handler answered, which is reported as 404 with the usual
    // error body.
    if (res.status == -1) {
        res.status = 404;
    }
    fillErrorBody(req, res);
    return {res.status, res.get_header_value("Content-Type"), res.body};
}

void Service::_handle(const httplib::Request &req, httplib::Response &res)
{
    const std::string &path = req.path;
    // The prefix is stripped before dispatch, so API routes are registered without it. For
    // example, "/api/v1/exams" reaches the router as "/exams".
    if (path == kApiPrefix || path.rfind(kApiPrefix + "/", 0) == 0) {
        _api(req, res, path.substr(kApiPrefix.size()));
        return;
    }
    // The fail-next control answers only when the service was started with --test-control.
    // Otherwise the path falls through to the web pages and gets a 404 page.
    if (path == kFailNextPath && req.method == "POST" && _options.testControl) {
        Armed armed;
        armed.prefix = req.get_param_value("path");
        armed.method = req.get_param_value("method");
        const std::string status = req.get_param_value("status");
        if (!status.empty()) {
            // The status must be exactly three characters. For example, "503" gives 503, while
            // "5030" gives 0 and "5x3" gives 5, and both are then refused by the range check
            // below.
            armed.status =
                status.size() == 3 ? static_cast<int>(std::strtol(status.c_str(), nullptr, 10)) : 0;
        }
        if (armed.prefix.empty() || armed.prefix[0] != '/' || armed.status < 400 ||
            armed.status > 599) {
            res.status = 400;
            res.set_content("path=/... and status=400..599\n", "text/plain; charset=utf-8");
            return;
        }
        {
            // Armed failures have their own mutex, so arming one does not wait for a request that
            // holds the World lock.
            std::lock_guard lock(_armedMutex);
            _armed.push_back(std::move(armed));
        }
        res.status = 200;
        res.set_content("armed\n", "text/plain; charset=utf-8");
        return;
    }
    if (path == kInstancePath && req.method == "GET" && !_options.instance.empty()) {
        res.status = 200;
        res.set_content(_options.instance + "\n", "text/plain; charset=utf-8");
        return;
    }
    // Web pages read the World, so they are served under the same lock as API handlers.
    std::lock_guard lock(_mutex);
    if (!serveWebPage(req, res, *_world)) {
        Ctx ctx{req, res, *_world, {}, nullptr, nullptr};
        ctx.html(404, QStringLiteral("Page not found"),
                 QStringLiteral("<p>There is no page at this address.</p>"));
    }
}

// ---- Connections --------------------------------------------------------------------------

ElasticPool::ElasticPool(std::size_t base, std::size_t most)
    : _most(std::max(base, most))
{
    // The lock is taken because each worker started here runs _work(), which waits on the same
    // mutex and counter. _most is at least base, so the pool never starts below its ceiling.
    std::lock_guard lock(_mutex);
    for (std::size_t k = 0; k < base; ++k)
        _startWorker();
}

ElasticPool::~ElasticPool()
{
    shutdown();
}

void ElasticPool::enqueue(std::function<void()> fn)
{
    {
        std::lock_guard lock(_mutex);
        // After shutdown begins, new jobs are dropped without being run.
        if (_stopping)
            return;
        _jobs.push_back(std::move(fn));
        // Another worker starts only when queued jobs outnumber idle workers. For example, with 2
        // idle workers and 3 queued jobs, a third worker starts, unless _most threads already
        // exist.
        if (_idle < _jobs.size() && _workers.size() < _most)
            _startWorker();
    }
    _wake.notify_one();
}

void ElasticPool::shutdown()
{
    // The threads are taken out under the lock and joined outside it, because each worker must
    // take the lock to see _stopping. A second call finds the list empty and returns at once.
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        workers.swap(_workers);
    }
    _wake.notify_all();
    for (std::thread &worker : workers) {
        if (worker.joinable())
            worker.join();
    }
}

std::size_t ElasticPool::workers() const
{
    std::lock_guard lock(_mutex);
    return _workers.size();
}

void ElasticPool::_startWorker()
{
    // The caller must hold _mutex, as both call sites do.
    _workers.emplace_back([this] { _work(); });
}

void ElasticPool::_work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            // _idle counts only workers blocked in the wait, which is what enqueue() compares
            // against the queue length.
            ++_idle;
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            --_idle;
            // On shutdown the connections already taken are still served.
            if (_jobs.empty())
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job();
    }
}

RequestDeadline::RequestDeadline(std::chrono::milliseconds limit)
    : _limit(limit)
{
}

RequestDeadline::~RequestDeadline()
{
    stop();
}

void RequestDeadline::answered(const std::string &ip, int port)
{
    std::lock_guard lock(_mutex);
    // The key has the same "ip:port" form that peerOf() gives, so _scan() can match an answered
    // request to its connection.
    _answered[ip + ':' + std::to_string(port)] = Clock::now();
}

#ifdef __linux__

void RequestDeadline::start(int port)
{
    std::lock_guard lock(_mutex);
    // A running watcher or an unknown port makes this a no-op. The thread wakes every kScanEvery,
    // or as soon as stop() sets _stopping.
    if (_watch.joinable() || port <= 0)
        return;
    _stopping = false;
    _watchedPort = port;
    _watch = std::thread([this, port] {
        std::unique_lock held(_mutex);
        while (!_wake.wait_for(held, kScanEvery, [this] { return _stopping; })) {
            // The lock is dropped during the /proc walk and socket calls, so answered() from
            // request threads is not held up by them.
            held.unlock();
            const std::map<int, std::string> open = connectionsOn(port);
            held.lock();
            _scan(open);
        }
    });
}

void RequestDeadline::stop()
{
    std::thread watch;
    {
        // The thread is taken out under the lock and joined outside it, because the watcher needs
        // the lock to see _stopping.
        std::lock_guard lock(_mutex);
        _stopping = true;
        watch.swap(_watch);
    }
    _wake.notify_all();
    if (watch.joinable())
        watch.join();
}

std::map<int, std::string> RequestDeadline::connectionsOn(int port)
{
    // httplib lends no handle on an accepted socket: the process's own descriptors are looked
    // at instead, and those connected to a peer on this port are the connections served.
    std::map<int, std::string> open;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir)
        return open;
    const int own = dirfd(dir);
    while (const dirent *entry = readdir(dir)) {
        char *end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Names that are not whole numbers, such as "." and "..", are skipped, along with the
        // descriptor of the directory being read.
        if (end == entry->d_name || *end != '\0' || fd == own)
            continue;
        if (auto peer = peerOf(int(fd), port))
            open.emplace(int(fd), std::move(*peer));
    }
    closedir(dir);
    return open;
}

std::optional<std::string> RequestDeadline::peerOf(int fd, int port)
{
    sockaddr_in local{};
    socklen_t size = sizeof(local);
    // Only IPv4 sockets whose local port is the watched one are kept. The listening socket shares
    // that port, and the getpeername() check below excludes it.
    if (getsockname(fd, reinterpret_cast<sockaddr *>(&local), &size) != 0 ||
        local.sin_family != AF_INET || ntohs(local.sin_port) != port)
        return std::nullopt;
    sockaddr_in remote{};
    size = sizeof(remote);
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&remote), &size) != 0 ||
        remote.sin_family != AF_INET)
        return std::nullopt; // the listening socket, or one being closed
    char ip[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &remote.sin_addr, ip, sizeof(ip)))
        return std::nullopt;
    return std::string(ip) + ':' + std::to_string(ntohs(remote.sin_port));
}

void RequestDeadline::_scan(const std::map<int, std::string> &open)
{
    const Clock::time_point now = Clock::now();
    // The table is rebuilt from the descriptors open now, so connections that have closed drop
    // out. A connection seen for the first time starts its clock at this scan.
    std::map<int, Watched> still;
    for (const auto &[fd, peer] : open) {
        Watched w{peer, now, false};
        if (const auto known = _watched.find(fd);
            known != _watched.end() && known->second.peer == peer)
            w = known->second; // the same connection as before (not a reused descriptor)
        // A request that got its answer starts the clock again for the next one.
        if (const auto done = _answered.find(peer); done != _answered.end())
            w.since = std::max(w.since, done->second);
        // For example, with a 30 s limit, a connection opened at t=0 that got an answer at t=20 is
        // cut at the first scan after t=50. The cut flag stops it from being cut again at later
        // scans.
        if (!w.cut && now - w.since > _limit) {
            // The peer is checked again right before, so a descriptor just given to a new
            // connection is left alone.
            const std::optional<std::string> again = peerOf(fd, _watchedPort);
            if (again && *again == peer)
                ::shutdown(fd, SHUT_RDWR);
            w.cut = true;
        }
        still.emplace(fd, std::move(w));
    }
    _watched.swap(still);
    // Answer times are kept only for peers still open, so the map does not grow with every past
    // connection.
    std::map<std::string, Clock::time_point> answered;
    for (const auto &[fd, w] : _watched) {
        if (const auto done = _answered.find(w.peer); done != _answered.end())
            answered.emplace(done->first, done->second);
    }
    _answered.swap(answered);
}

#else

// Elsewhere only the read and write timeouts bound a connection; the pool still grows, so slow
// connections do not hold up the others.
void RequestDeadline::start(int) {}
void RequestDeadline::stop() {}

#endif

// ---- Server --------------------------------------------------------------------------------

Server::Server(Options options)
    : _service(std::move(options))
    , _deadline(std::chrono::seconds(_service.options().requestSeconds) +
                std::chrono::milliseconds(_service.options().latencyMs))
{
    auto handle = [this](const httplib::Request &req, httplib::Response &res) {
        // This copy exists because answer() takes a mutable request so it can replace the form
        // parts.
        httplib::Request request = req;
        _service.answer(request, res);
    };
    // Methods that carry a body go through _read(), so the body is pulled through BodyReader under
    // the size limit instead of being buffered by httplib.
    auto read = [this](const httplib::Request &req, httplib::Response &res,
                       const httplib::ContentReader &content) { _read(req, res, content); };
    // The catch-all patterns leave all routing to Service, and httplib itself never answers 404
    // for an unknown path.
    _http.Get(".*", handle);
    _http.Post(".*", read);
    _http.Put(".*", read);
    _http.Patch(".*", read);
    _http.Delete(".*", read);
    // Any other method that httplib would read a body for is refused before it does.
    _http.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        // Returning Unhandled lets httplib go on to the handlers registered above.
        if (takesMethod(req.method)) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        res.status = 405;
        fillErrorBody(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    // A body given with its length is refused at once when that is over the limit (httplib
    // reads and drops it); one sent in chunks, or compressed, is held to the limit as it is read.
    _http.set_payload_max_length(kMaxRequestBytes);
    // Slow or idle connections must not keep others waiting: many are served at once, and one
    // that stops sending or reading is dropped after a few seconds.
    // When every worker is busy (slow clients holding theirs), another one starts, up to
    // kMaxConnections; and no request holds its connection past its deadline, however steadily
    // it trickles in.
    _http.new_task_queue = [] { return new ElasticPool(kConnections, kMaxConnections); };
    _http.set_logger([this](const httplib::Request &req, const httplib::Response &) {
        // The logger runs after each response is sent, which restarts that connection's deadline
        // for its next request.
        _deadline.answered(req.remote_addr, req.remote_port);
    });
    // A stalled read is dropped after 5 s and a stalled write after 10 s. An idle keep-alive
    // connection closes after 2 s, and one connection serves at most 100 requests.
    _http.set_read_timeout(5, 0);
    _http.set_write_timeout(10, 0);
    _http.set_keep_alive_timeout(2);
    _http.set_keep_alive_max_count(100);
    // An answer goes out as two writes (head, then body). With Nagle's rule the body would wait
    // for the client to acknowledge the head, which a client delays by up to 40 ms.
    _http.set_tcp_nodelay(true);
    // The port is this service's alone: no SO_REUSEPORT, so a second listener cannot bind it
    // beside a running one and take some of its connections.
    _http.set_socket_options([](socket_t sock) {
#ifdef _WIN32
        BOOL yes = TRUE;
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char *>(&yes),
                   sizeof(yes));
#else
        int yes = 1;
        // SO_REUSEADDR lets a restarted service bind the port while earlier connections are still
        // in TIME_WAIT.
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
#endif
    });
    _http.set_error_handler(
        [](const httplib::Request &req, httplib::Response &res) { fillErrorBody(req, res); });
    _http.set_exception_handler(
        [](const httplib::Request &, httplib::Response &res, std::exception_ptr) {
            // An exception escaping a handler always answers with the JSON error shape, even on
            // non-API paths.
            writeError(res, {500,
                             QStringLiteral("server_error"),
                             QStringLiteral("Something went wrong on our side. Try again."),
                             {}});
        });
}

int Server::bind()
{
    // Only the loopback address is bound. Port 0 lets the system choose, and the port actually
    // taken is the one returned.
    int port = _service.options().port;
    if (port == 0) {
        port = _http.bind_to_any_port("127.0.0.1");
    } else if (!_http.bind_to_port("127.0.0.1", port)) {
        port = -1;
    }
    if (port > 0) {
        // The origin is set only after a successful bind, so it always names the port in use.
        _service.setOrigin(QStringLiteral("http://127.0.0.1:%1").arg(port));
        _port = port;
    }
    return port;
}

void Server::run()
{
    // The watcher needs the bound port, so this must follow bind(). listen_after_bind() blocks
    // until stop(), and the watcher is stopped once it returns.
    _deadline.start(_port);
    _http.listen_after_bind();
    _deadline.stop();
}

void Server::stop()
{
    _http.stop();
}

void Server::_read(const httplib::Request &req, httplib::Response &res,
                   const httplib::ContentReader &content)
{
    httplib::Request request = req;
    BodyReader reader(req.get_header_value("Content-Encoding"), kMaxRequestBytes);
    // Given these headers, httplib would inflate the body itself, with no limit on what it
    // inflates, or split it as a form; without them it hands the bytes over as they came (the
    // transfer encoding undone) and the reader above holds them to the limit. The request is
    // httplib's own, which it lends to handlers as const; the copy keeps the headers.
    auto &raw = const_cast<httplib::Request &>(req);
    raw.headers.erase("Content-Encoding");
    raw.headers.erase("Content-Type");
    // The callback returns false once the reader refuses more input, which stops httplib reading
    // the rest of the body.
    const bool read =
        content([&reader](const char *data, std::size_t size) { return reader.take(data, size); });
    std::optional<HttpError> refusal;
    // A 413 already set by httplib means the declared length was over the limit. A read that ended
    // because the reader refused is reported with the reader's own outcome. Any other failed read
    // counts as an unreadable request.
    if (res.status == 413 || (!read && reader.refused())) {
        refusal = bodyRefusal(res.status == 413 ? BodyReader::Outcome::TooLarge : reader.finish());
    } else if (!read) {
        refusal = HttpError::badRequest(QStringLiteral("The request could not be read."));
    } else {
        refusal = bodyRefusal(reader.finish());
    }
    if (refusal) {
        writeError(res, *refusal);
        return;
    }
    // The decoded body goes into the copy, which kept the original Content-Type, so answer() can
    // still split a form.
    request.body = std::move(reader.body());
    _service.answer(request, res);
}

bool Service::_failArmed(const httplib::Request &req, const std::string &path,
                         httplib::Response &res)
{
    int status = 0;
    {
        std::lock_guard lock(_armedMutex);
        // The first armed entry that matches is used and removed, so each arming fails one
        // request. An empty method matches any method. The prefix is tested against the path
        // without the API prefix, so "/exams" matches "/api/v1/exams/3".
        for (auto it = _armed.begin(); it != _armed.end(); ++it) {
            if ((it->method.empty() || it->method == req.method) &&
                path.rfind(it->prefix, 0) == 0) {
                status = it->status;
                _armed.erase(it);
                break;
            }
        }
    }
    if (status == 0) {
        return false;
    }
    writeError(res,
               {status,
                status == 401 ? QStringLiteral("unauthenticated") : QStringLiteral("unavailable"),
                status >= 500 ? QStringLiteral("KORVID is not available right now. Try "
                                               "again in a few minutes.")
                              : QStringLiteral("This request was refused on purpose (a "
                                               "test asked the stand-in service to)."),
                {}});
    return true;
}

void Service::_api(const httplib::Request &req, httplib::Response &res, const std::string &path)
{
    if (_options.latencyMs > 0) {
        // The delay comes before the World lock is taken, so slowed requests do not hold up each
        // other.
        std::this_thread::sleep_for(std::chrono::milliseconds(_options.latencyMs));
    }
    // Failures armed through the test control are checked before those given with --fail, and both
    // are applied before routing, so the path need not exist.
    if (_failArmed(req, path, res)) {
        return;
    }
    for (const Options::Failure &f : _options.failures) {
        // Each --fail prefix is tested against both the full path and the stripped one, so
        // "/api/v1/exams" and "/exams" both work.
        if (req.path.rfind(f.prefix, 0) == 0 || path.rfind(f.prefix, 0) == 0) {
            writeError(res, {f.status,
                             QStringLiteral("unavailable"),
                             f.status >= 500
                                 ? QStringLiteral("KORVID is not available right now. Try again "
                                                  "in a few minutes.")
                                 : QStringLiteral("This request was refused on purpose (the "
                                                  "stand-in service was started with --fail)."),
                             {}});
            return;
        }
    }
    std::map<std::string, std::string> params;
    bool methodMismatch = false;
    const Router::Route *route = _router.match(req.method, path, params, methodMismatch);
    if (route == nullptr) {
        if (methodMismatch) {
            writeError(res, {405,
                             QStringLiteral("method_not_allowed"),
                             QStringLiteral("This address does not take that kind of request."),
                             {}});
        } else {
            writeError(res, HttpError::notFound());
        }
        return;
    }
    // The lock is held through the handler, so API requests change the World one at a time.
    std::lock_guard lock(_mutex);
    // A POST that carries an Idempotency-Key is done once: the same key again, from the same
    // caller to the same address (a request sent twice by the network layer), gets the first
    // answer and changes nothing.
    std::string onceKey;
    if (req.method == "POST" && req.has_header("Idempotency-Key")) {
        // The key joins the Authorization header, the full path and the Idempotency-Key, so the
        // same key from another caller or to another address is not replayed.
        onceKey = req.get_header_value("Authorization") + '\n' + req.path + '\n' +
                  req.get_header_value("Idempotency-Key");
        if (auto done = _answered.find(onceKey); done != _answered.end()) {
            res.status = done->second.status;
            res.set_content(done->second.body, done->second.contentType);
            return;
        }
    }
    // Placeholder indices start again from 0 for this response, and the handler's ok() expands
    // them on this same thread.
    resetOrdered();
    Ctx ctx{req, res, *_world, std::move(params), nullptr, nullptr};
    _route(*route, ctx);
    // Answers of 500 or more are not stored, so a retry after a server error runs again. The
    // stored answers are capped at kAnsweredKept, and the oldest is dropped first.
    if (!onceKey.empty() && res.status < 500) {
        _answered[onceKey] = Reply{res.status, res.get_header_value("Content-Type"), res.body};
        _answeredOrder.push_back(onceKey);
        if (_answeredOrder.size() > kAnsweredKept) {
            _answered.erase(_answeredOrder.front());
            _answeredOrder.pop_front();
        }
    }
}

void Service::_route(const Router::Route &route, Ctx &ctx)
{
    const httplib::Request &req = ctx.req;
    httplib::Response &res = ctx.res;
    try {
        // A token is looked up even on public routes when an Authorization header is sent, so
        // public handlers can still see who is signed in.
        if (route.access != Access::Public || req.has_header("Authorization")) {
            const std::string header = req.get_header_value("Authorization");
            const std::string bearer = "Bearer ";
            QString value;
            if (header.rfind(bearer, 0) == 0) {
                value = qs(header.substr(bearer.size())).trimmed();
            }
            auto it = _world->tokens.find(value);
            if (it != _world->tokens.end()) {
                ctx.token = &it->second;
                ctx.user = _world->user(it->second.userId);
                // A token whose user is gone or not "active" is deleted, so every later request
                // with it fails as well.
                if (ctx.user == nullptr || ctx.user->status != QLatin1String("active")) {
                    _world->tokens.erase(it);
                    ctx.token = nullptr;
                    ctx.user = nullptr;
                }
            }
            if (route.access != Access::Public) {
                if (ctx.token == nullptr) {
                    throw HttpError::unauthenticated();
                }
                // A token still waiting for MFA is refused only on Access::User routes. Other
                // non-public access levels accept it.
                if (route.access == Access::User && ctx.token->mfaPending) {
                    throw HttpError{403,
                                    QStringLiteral("mfa_required"),
                                    QStringLiteral("Enter the code from your authenticator app "
                                                   "to finish signing in."),
                                    {}};
                }
                auto s = _world->signIns.find(ctx.token->signInId);
                if (s != _world->signIns.end()) {
                    // Only tokens used on non-public routes update their sign-in's last-used time.
                    s->second.lastUsedAt = nowSecs();
                }
            }
        }
        route.handler(ctx);
    } catch (const HttpError &e) {
        // An HttpError from the auth checks or the handler becomes the response, replacing
        // anything the handler had written. Any other std::exception becomes a generic 500.
        writeError(res, e);
    } catch (const std::exception &) {
        writeError(res, {500,
                         QStringLiteral("server_error"),
                         QStringLiteral("Something went wrong on our side. Try again."),
                         {}});
    }
}

} // namespace korvid::standin
