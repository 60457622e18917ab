// libFuzzer target: the stand-in service's answer to one request, in-process, without a socket
// (Service::call: body limits and content encodings, form parsing, routing, authentication and
// every handler).
//
// An input is a request written as text:
//
//     METHOD TARGET
//     Header-Name: value
//     ...
//     (an empty line)
//     body bytes
//
// Lines end with "\n" or "\r\n". An "Authorization: Bearer @name" header is sent with the token
// of that demo account ("@ada", "@bayo", "@ngozi", "@femi", "@grace", "@kunle", "@admin",
// "@support", "@chidi"), signed in when the service is made, so inputs reach the routes behind
// sign-in. The service is made afresh every kFreshEvery inputs, so that what inputs change
// (sign-outs, new accounts, decisions) does not pile up. Any answer with status 500 means that
// a handler failed in a way the service does not expect, and stops the run.
//
// Built by hand (the sanitizers' and libFuzzer's runtime come with Debian's clang):
//
//     clang++ -std=c++20 -g -O1 -fPIC -fsanitize=fuzzer,address,undefined -DQT_NO_KEYWORDS \
//       $(pkg-config --cflags Qt6Core cpp-httplib zlib libbrotlidec) -Istandin \
//       $(ls standin/*.cpp | grep -v main.cpp) tests/fuzz/fuzz_standin_router.cpp \
//       $(pkg-config --libs Qt6Core cpp-httplib zlib libbrotlidec) -o fuzz_standin_router
//     ./fuzz_standin_router -max_total_time=60 tests/fuzz/corpus/standin_router
#include "server.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace {

using korvid::standin::Options;
using korvid::standin::Service;

constexpr int kFreshEvery = 2000;

const char *const kAccounts[][2] = {
    {"ada", "ada@demo.korvid.test"},     {"bayo", "bayo@demo.korvid.test"},
    {"ngozi", "ngozi@demo.korvid.test"}, {"femi", "femi@demo.korvid.test"},
    {"grace", "grace@demo.korvid.test"}, {"kunle", "kunle@demo.korvid.test"},
    {"admin", "admin@demo.korvid.test"}, {"support", "support@demo.korvid.test"},
    {"chidi", "chidi@demo.korvid.test"},
};

std::string postJson(Service &service, const std::string &path, const QJsonObject &body,
                     const std::string &token = {})
{
    httplib::Headers headers{{"Content-Type", "application/json"}};
    if (!token.empty()) {
        headers.emplace("Authorization", "Bearer " + token);
    }
    const Service::Reply reply = service.call(
        "POST", path, headers, QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString());
    return reply.body;
}

struct Harness {
    std::unique_ptr<Service> service;
    std::map<std::string, std::string> tokens; // "@ada" -> token
    int calls = 0;

    void fresh()
    {
        service = std::make_unique<Service>(Options{});
        service->setOrigin(QStringLiteral("http://127.0.0.1:8765"));
        tokens.clear();
        for (const auto &[name, email] : kAccounts) {
            const QJsonObject reply =
                QJsonDocument::fromJson(
                    QByteArray::fromStdString(
                        postJson(*service, "/api/v1/auth/login",
                                 {{QStringLiteral("email"), QLatin1String(email)},
                                  {QStringLiteral("password"), QStringLiteral("korvid-demo-2026")},
                                  {QStringLiteral("device_name"), QStringLiteral("FUZZ")},
                                  {QStringLiteral("platform"), QStringLiteral("windows")},
                                  {QStringLiteral("app_version"), QStringLiteral("2.1.0")}})))
                    .object()
                    .value(QStringLiteral("data"))
                    .toObject();
            const std::string token = reply.value(QStringLiteral("token")).toString().toStdString();
            if (reply.value(QStringLiteral("mfa_required")).toBool()) {
                postJson(*service, "/api/v1/auth/verify",
                         {{QStringLiteral("code"), QStringLiteral("123456")}}, token);
            }
            tokens[std::string("@") + name] = token;
        }
    }
};

struct Request {
    std::string method = "GET";
    std::string target = "/";
    httplib::Headers headers;
    std::string body;
};

// Cuts the next line off `rest` (without its "\n" or "\r\n"); false when there is none.
bool nextLine(std::string_view &rest, std::string_view &line)
{
    if (rest.empty()) {
        return false;
    }
    const std::size_t end = rest.find('\n');
    line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    return true;
}

Request parse(std::string_view input, const std::map<std::string, std::string> &tokens)
{
    Request r;
    std::string_view line;
    if (!nextLine(input, line)) {
        return r;
    }
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos) {
        r.target = std::string(line);
    } else {
        r.method = std::string(line.substr(0, space));
        r.target = std::string(line.substr(space + 1));
    }
    while (nextLine(input, line) && !line.empty()) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') {
            value.remove_prefix(1);
        }
        std::string text(value);
        const std::string bearer = "Bearer ";
        if (text.rfind(bearer, 0) == 0) {
            auto token = tokens.find(text.substr(bearer.size()));
            if (token != tokens.end()) {
                text = bearer + token->second;
            }
        }
        r.headers.emplace(std::string(line.substr(0, colon)), std::move(text));
    }
    r.body = std::string(input);
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static Harness harness;
    if (harness.calls++ % kFreshEvery == 0) {
        harness.fresh();
    }
    const Request r =
        parse(std::string_view(reinterpret_cast<const char *>(data), size), harness.tokens);
    const Service::Reply reply = harness.service->call(r.method, r.target, r.headers, r.body);
    if (reply.status == 500) {
        std::abort();
    }
    return 0;
}
