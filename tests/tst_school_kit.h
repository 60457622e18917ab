#pragma once
// What the tests of the two staff dashboards (tst_school.cpp, tst_teaching.cpp) share: replies
// built from a base record, one reply served on a path that a test may change while the server's
// thread reads it, reading panels and notices, and a demo account signed in to the stand-in
// service for the whole signed-in frame.
#include "screen_fixture.h"
#include "screens/pages.h"
#include "screens/shell/shell.h"
#include "settings.h"
#include "standin_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>
#include <memory>
#include <mutex>

namespace korvid::test {

// `base` with the members of `extra` put in (a null member stays, as null).
inline QJsonObject merged(QJsonObject base, const QJsonObject &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// The text of the bottom notice while it shows, else "".
inline QString noticeText(const ScreenFixture &fx)
{
    auto *notice = fx.find(QStringLiteral("toast"));
    auto *text = fx.find<QLabel>(QStringLiteral("toast-text"));
    return notice && text && notice->isVisible() ? text->text() : QString();
}

// The texts of the empty notes inside a panel.
inline QStringList emptyTexts(const QWidget *panel)
{
    QStringList out;
    for (const QLabel *label : panel->findChildren<QLabel *>(QStringLiteral("empty-text")))
        out << label->text();
    return out;
}

// A panel's title (in capitals, as shown) and subtitle ("" without one).
inline QString panelTitle(const QWidget *panel)
{
    auto *label = panel->findChild<QLabel *>(QStringLiteral("panel-title"));
    return label ? label->text() : QString();
}
inline QString panelSubtitle(const QWidget *panel)
{
    auto *label = panel->findChild<QLabel *>(QStringLiteral("panel-subtitle"));
    return label ? label->text() : QString();
}

// One answer on `path` of the fixture's server: {"data": …} with status 200 until the test
// sets another. Each request passes the server's gate first.
class ServedReply {
public:
    ServedReply(ScreenFixture &fx, const std::string &path, const QJsonObject &data)
        : m_state(std::make_shared<State>())
    {
        set(data);
        fx.server.http().Get(
            path, [state = m_state, &fx](const httplib::Request &, httplib::Response &res) {
                fx.server.gate.pass();
                std::lock_guard lock(state->mutex);
                FakeServer::json(res, state->status, state->body);
            });
    }

    void set(const QJsonObject &data)
    {
        answer(200, QJsonDocument(QJsonObject{{QStringLiteral("data"), data}})
                        .toJson(QJsonDocument::Compact));
    }
    void answer(int status, const QByteArray &body)
    {
        std::lock_guard lock(m_state->mutex);
        m_state->status = status;
        m_state->body = body;
    }

private:
    struct State {
        std::mutex mutex;
        int status = 200;
        QByteArray body;
    };
    std::shared_ptr<State> m_state;
};

// A demo account of the stand-in service signed in, its signed-in frame (the Shell with the
// program's own table of pages) shown in the fixture's window, the program's links pointed at
// the stand-in. When it goes, the frame goes and every request is let finish; the links point
// at the fixture's server again.
class DemoFrame {
public:
    DemoFrame(ScreenFixture &fx, const QString &email)
        : m_fx(fx)
    {
        if (!m_standin.isRunning())
            return;
        settings::setServerOrigin(m_standin.origin());
        m_api = std::make_unique<Api>(m_standin.origin());
        m_session = std::make_unique<Session>(*m_api);
        await(m_session->signIn(email, StandinProcess::password));
        if (m_session->user())
            fx.show(new Shell(*m_session, screenPages()), {1440, 900});
    }
    ~DemoFrame()
    {
        m_fx.closePage();
        if (m_api && !QTest::qWaitFor([this] { return m_api->inFlight() == 0; }, 10000))
            qWarning("requests to the stand-in still in flight");
        settings::setServerOrigin(m_fx.server.origin());
    }
    DemoFrame(const DemoFrame &) = delete;
    DemoFrame &operator=(const DemoFrame &) = delete;

    bool running() const { return m_standin.isRunning(); }
    QString problem() const { return m_standin.problem(); }
    QString origin() const { return m_standin.origin(); }
    bool signedIn() const { return m_session && m_session->user(); }

    // The HTTP status of the page at `url` (as the browser would fetch it); 0 when none came.
    static int statusOf(const QUrl &url)
    {
        QNetworkAccessManager web;
        std::unique_ptr<QNetworkReply> reply(web.get(QNetworkRequest(url)));
        if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 10000))
            return 0;
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

private:
    ScreenFixture &m_fx;
    StandinProcess m_standin;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<Session> m_session;
};

// ---- replies of the school dashboard ----------------------------------------------------

// `count` daily chart points labelled 1, 2, … with the values n, n + 1, …
inline QJsonArray days(int count, int n)
{
    QJsonArray out;
    for (int d = 0; d < count; ++d) {
        out.append(QJsonObject{{QStringLiteral("label"), QString::number(d + 1)},
                               {QStringLiteral("n"), n + d},
                               {QStringLiteral("long"), QStringLiteral("Day %1").arg(d + 1)}});
    }
    return out;
}

inline QJsonObject amount(const QString &text)
{
    return {{QStringLiteral("text"), text}};
}

inline QJsonObject feesRecord(const QJsonObject &extra = {})
{
    return merged(
        {{QStringLiteral("term"), QStringLiteral("Term 1")},
         {QStringLiteral("billed"), amount(QStringLiteral("₦9,250,000"))},
         {QStringLiteral("paid"), amount(QStringLiteral("₦8,093,750"))},
         {QStringLiteral("outstanding"), amount(QStringLiteral("₦1,156,250"))},
         {QStringLiteral("percent_collected"), 87.5},
         {QStringLiteral("invoices"), 50},
         {QStringLiteral("paid_in_full"), 31},
         {QStringLiteral("overdue"), 4},
         {QStringLiteral("by_class"),
          QJsonArray{QJsonObject{{QStringLiteral("class"), QStringLiteral("JSS 1 Gold")},
                                 {QStringLiteral("paid"), amount(QStringLiteral("₦2,000,000"))},
                                 {QStringLiteral("billed"), amount(QStringLiteral("₦2,500,000"))},
                                 {QStringLiteral("owing"), 3}}}}},
        extra);
}

// An approved school with every section filled; `extra` replaces or adds members.
inline QJsonObject approved(const QJsonObject &extra = {})
{
    return merged(
        {{QStringLiteral("pending"), false},
         {QStringLiteral("school"),
          QJsonObject{{QStringLiteral("name"), QStringLiteral("Greenfield Academy")},
                      {QStringLiteral("status"), QStringLiteral("approved")},
                      {QStringLiteral("session"), QStringLiteral("2024/2025")},
                      {QStringLiteral("term"), QStringLiteral("Term 1")}}},
         {QStringLiteral("web_url"), QStringLiteral("https://web.korvid.test/i/greenfield/manage")},
         {QStringLiteral("kpis"),
          QJsonArray{QJsonObject{{QStringLiteral("key"), QStringLiteral("students")},
                                 {QStringLiteral("value"), 412},
                                 {QStringLiteral("label"), QStringLiteral("Students")},
                                 {QStringLiteral("note"), QStringLiteral("14 classes")}},
                     QJsonObject{{QStringLiteral("key"), QStringLiteral("attendance")},
                                 {QStringLiteral("value"), 92.4},
                                 {QStringLiteral("suffix"), QStringLiteral("%")},
                                 {QStringLiteral("label"), QStringLiteral("Attendance")}}}},
         {QStringLiteral("staff_attendance"),
          QJsonObject{{QStringLiteral("clocked_in_today"), 21}, {QStringLiteral("total"), 24}}},
         {QStringLiteral("open_alerts"), 3},
         {QStringLiteral("pending_invites"), 2},
         {QStringLiteral("can"), QJsonObject{{QStringLiteral("members"), true}}},
         {QStringLiteral("activity"), QJsonObject{{QStringLiteral("submissions"), days(14, 20)},
                                                  {QStringLiteral("tests"), days(14, 1)},
                                                  {QStringLiteral("live"), days(14, 0)}}},
         {QStringLiteral("fees"), feesRecord()},
         {QStringLiteral("classes"),
          QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("JSS 1 Gold")},
                                 {QStringLiteral("class_teacher"), QStringLiteral("Mrs Ade")},
                                 {QStringLiteral("students"), 12}},
                     QJsonObject{{QStringLiteral("name"), QStringLiteral("JSS 2 Blue")},
                                 {QStringLiteral("class_teacher"), QStringLiteral("")},
                                 {QStringLiteral("students"), 30}},
                     QJsonObject{{QStringLiteral("name"), QStringLiteral("JSS 3 Red")},
                                 {QStringLiteral("students"), 0}}}},
         {QStringLiteral("live"),
          QJsonArray{
              QJsonObject{{QStringLiteral("id"), 42},
                          {QStringLiteral("school_slug"), QStringLiteral("greenfield")},
                          {QStringLiteral("title"), QStringLiteral("Fractions")},
                          {QStringLiteral("starts_at"), QStringLiteral("2024-01-02T12:00:00")},
                          {QStringLiteral("status"), QStringLiteral("scheduled")}}}},
         {QStringLiteral("recent"),
          QJsonArray{
              QJsonObject{{QStringLiteral("label"), QStringLiteral("Ada handed in Plant cells")},
                          {QStringLiteral("actor"), QStringLiteral("Ada Okafor")},
                          {QStringLiteral("created_at"), QStringLiteral("2024-01-02T08:00:00")}},
              QJsonObject{{QStringLiteral("label"), QStringLiteral("Term 1 invoices sent")},
                          {QStringLiteral("created_at"), QStringLiteral("2024-01-01T10:00:00")}}}}},
        extra);
}

} // namespace korvid::test
