#pragma once
// The registration endpoints on a FakeServer, shared by the registration page's tests and its
// gallery: GET /auth/register-options answers with `options` (or what a test sets), POST
// /auth/register reads each request as it came, keeps it and answers as the test says. Both
// pass the server's Gate, so a test can hold either answer back.
//
//     ScreenFixture fx{ScreenFixture::SignedOut{}};
//     RegistrationService service(fx.server);
//     service.answer(422, R"({"error":{"message":"Slow down."}})");
#include "fake_server.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <string>

namespace korvid::test {

class RegistrationService {
public:
    // One registration request as the service read it.
    struct Sent {
        std::string contentType;
        QList<httplib::MultipartFormData> parts; // multipart, in the order sent
        QByteArray body;                         // otherwise

        bool multipart() const;
        QJsonObject json() const;
        QStringList partNames() const;
        // The content of the first part of that name ("" when there is none).
        QString part(const QString &name) const;
    };

    // The options as a service sends them, with the option maps in display order, which is
    // not the order of their keys: six kinds (the last one, "mentor", unknown to the form),
    // learner levels with a number id, stages with and without classes, a long category.
    static const QByteArray options;
    // The default answer to a registration: an account that is ready, with its token and user.
    static const QByteArray readyAnswer;

    explicit RegistrationService(FakeServer &server);
    RegistrationService(const RegistrationService &) = delete;
    RegistrationService &operator=(const RegistrationService &) = delete;

    // The next answers to the options and to a registration.
    void setOptions(int status, const QByteArray &body);
    void answer(int status, const QByteArray &body);
    // The registrations received so far, in order.
    QList<Sent> requests() const;

private:
    // Shared with the handlers, which may outlive this object as long as the server runs.
    struct State {
        std::mutex mutex;
        int optionsStatus = 200;
        QByteArray options = RegistrationService::options;
        int registerStatus = 200;
        QByteArray registerAnswer = readyAnswer;
        QList<Sent> sent;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace korvid::test
