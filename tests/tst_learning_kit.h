#pragma once
// What the tests of the learning and family screens (calendar, live classes, alerts, children,
// account, home) share: the bottom notice as shown, the requests the server saw on a path, how
// much of a widget is painted in a colour, and a demo account signed in to the stand-in.
#include "api.h"
#include "screen_fixture.h"
#include "session.h"
#include "settings.h"
#include "standin_process.h"
#include "testkit.h"

#include <QImage>
#include <QLabel>
#include <QList>
#include <QString>
#include <QWidget>
#include <string>

namespace korvid::test {

// The text of the bottom notice while it shows, else "".
inline QString noticeText(const ScreenFixture &fx)
{
    auto *notice = fx.find(QStringLiteral("toast"));
    auto *text = fx.find<QLabel>(QStringLiteral("toast-text"));
    return notice && text && notice->isVisible() ? text->text() : QString();
}

// The requests the server received on `path` (without the query), in order.
inline QList<FakeServer::Seen> requestsTo(const FakeServer &server, const std::string &path)
{
    QList<FakeServer::Seen> out;
    for (const FakeServer::Seen &request : server.requests()) {
        if (request.path == path)
            out << request;
    }
    return out;
}

// How many requests the server received on `path`.
inline int requestCount(const FakeServer &server, const std::string &path)
{
    return int(requestsTo(server, path).size());
}

// The share of an image's pixels that are `colour`, give or take antialiasing.
inline double shareOf(const QImage &image, QRgb colour)
{
    qint64 hits = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAbs(qRed(p) - qRed(colour)) < 8 && qAbs(qGreen(p) - qGreen(colour)) < 8 &&
                qAbs(qBlue(p) - qBlue(colour)) < 8)
                ++hits;
        }
    }
    return image.isNull() ? 0 : double(hits) / (double(image.width()) * image.height());
}

// The share of a widget, as it paints itself, that is `colour`.
inline double shareOf(QWidget *widget, QRgb colour)
{
    return shareOf(widget->grab().toImage(), colour);
}

// A client of the stand-in at `origin` (also the origin the links of its pages are joined to).
//
//     StandinClient client(standin.origin());
//     QVERIFY(client.signIn(u"ada@demo.korvid.test"_s));
struct StandinClient {
    explicit StandinClient(const QString &origin)
        : api(origin)
        , session(api)
    {
        settings::setServerOrigin(origin);
    }

    // Signs a demo account in with the demo password; true once the service let it in.
    bool signIn(const QString &email)
    {
        await(session.signIn(email, StandinProcess::password));
        return session.user().has_value();
    }

    Api api;
    Session session;
};

} // namespace korvid::test
