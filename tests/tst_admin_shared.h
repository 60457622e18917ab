/*
 * Gives the admin tests helpers to read what the loopback FakeServer recorded, find widgets by
 * object name, and build JSON bodies shaped like the service's answers. Request readers match
 * recorded requests by exact path and read query parameters as optional texts. Widget finders
 * search a page's children by name and keep only those visible relative to the window. Builders
 * such as registration() and accountDetail() start from a fixed record, and `extra` replaces or
 * adds keys, so a test writes only what it changes. Everything is inline or a template, so several
 * test files can include it.
 */
#pragma once
// What the administration tests share: reading what the loopback server received, finding the
// widgets a page shows now, and replies in the shapes the service sends.
#include "fake_server.h"
#include "screens/admin.h"
#include "ui/layouts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QWidget>
#include <optional>

namespace korvid::test {

using namespace Qt::StringLiterals;

// Every reply builder below goes through this, so bodies carry no indentation or newlines.
inline QByteArray compactJson(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The value of query parameter `name` of a request, or nothing when it was not sent.
inline std::optional<QString> param(const FakeServer::Seen &seen, const char *name)
{
    // An absent name gives std::nullopt rather than an empty text, so a test can tell a parameter
    // that was never sent from one sent empty.
    const auto it = seen.params.find(name);
    if (it == seen.params.end())
        return std::nullopt;
    // The recorded value is a std::string, and fromStdString reads it as UTF-8.
    return QString::fromStdString(it->second);
}

// The match is exact equality on `path`, with no prefix or pattern, so "/admin/users" does not
// match "/admin/users/31". Results keep the order server.requests() gives.
inline QList<FakeServer::Seen> requestsTo(const FakeServer &server, const std::string &path)
{
    QList<FakeServer::Seen> out;
    for (const FakeServer::Seen &seen : server.requests()) {
        if (seen.path == path)
            out << seen;
    }
    return out;
}

// The first widget of that name under `root` that is on screen (pages replace what they show
// and delete the old widgets a moment later).
template <typename T = QWidget> T *shown(const QWidget *root, const QString &name)
{
    // A null root gives null instead of crashing, so noticeIn() can be handed a window that does
    // not exist yet.
    if (!root)
        return nullptr;
    // findChildren searches recursively, so the first visible match in child order wins.
    // isVisibleTo(window) ignores whether the window itself is shown, but it skips widgets hidden
    // directly or through an ancestor.
    for (T *widget : root->findChildren<T *>(name)) {
        if (widget->isVisibleTo(root->window()))
            return widget;
    }
    return nullptr;
}

// Uses the same visibility filter as shown() but keeps every match. Unlike shown(), it does not
// check root for null, so the caller must pass a real widget.
template <typename T = QWidget> QList<T *> allShown(const QWidget *root, const QString &name)
{
    QList<T *> out;
    for (T *widget : root->findChildren<T *>(name)) {
        if (widget->isVisibleTo(root->window()))
            out << widget;
    }
    return out;
}

inline QString labelText(QWidget *root, const QString &name)
{
    auto *label = shown<QLabel>(root, name);
    // A missing or hidden label reads as an empty text, so a comparison fails with a readable
    // difference instead of a crash.
    return label ? label->text() : QString();
}

inline QString elidedText(QWidget *root, const QString &name)
{
    // An ElidedLabel, or a FitLabel for a figure.
    QWidget *label = shown<QWidget>(root, name);
    // Reading the "text" property serves both label kinds without naming either class. A widget
    // without that property gives an invalid QVariant, which reads as an empty text.
    return label ? label->property("text").toString() : QString();
}

inline QStringList noteTexts(QWidget *card)
{
    QStringList out;
    // Unlike the helpers above, this filters by type as well as name and not by visibility. Hidden
    // ElidedLabels named "kpi-note" under `card` count too, in findChildren order.
    for (ElidedLabel *label : card->findChildren<ElidedLabel *>(u"kpi-note"_s))
        out << label->text();
    return out;
}

// A registration list reply: the rows, the meta and the counts.
inline QByteArray listReply(const QJsonArray &rows, int page = 1, int pages = 1, int total = 0,
                            const QJsonObject &counts = {})
{
    // With the defaults, a one-page reply reports total 0 however many rows it carries, and
    // "counts" is an empty object.
    return compactJson({{u"data"_s, rows},
                        {u"meta"_s, QJsonObject{{u"page"_s, page},
                                                {u"pages"_s, pages},
                                                {u"total"_s, total},
                                                {u"counts"_s, counts}}}});
}

// Shares id 4 with registration() but has a lower-case name and the status "approved", so the two
// records can be told apart in what a page shows.
inline const QJsonObject schoolRow{{u"id"_s, 4},
                                   {u"name"_s, u"bright stars academy"_s},
                                   {u"status"_s, u"approved"_s},
                                   {u"created_at"_s, u"2031-03-02T10:00:00"_s},
                                   {u"type"_s, u"school"_s},
                                   {u"state"_s, u"Lagos"_s},
                                   {u"representative"_s, u"Bola Ade"_s},
                                   {u"students"_s, 420},
                                   {u"teachers"_s, 31}};

inline QJsonObject registration(const QJsonObject &extra = {})
{
    // The base record is pending, offers three choices, and has empty documents and history.
    QJsonObject record{{u"id"_s, 4},
                       {u"name"_s, u"Bright Stars Academy"_s},
                       {u"status"_s, u"pending"_s},
                       {u"created_at"_s, u"2031-03-02T10:00:00"_s},
                       {u"type"_s, u"school"_s},
                       {u"category"_s, u"private_secondary"_s},
                       {u"address"_s, u"12 Allen Avenue"_s},
                       {u"state"_s, u"Lagos"_s},
                       {u"contact_email"_s, u"office@brightstars.test"_s},
                       {u"representative"_s, u"Bola Ade"_s},
                       {u"position"_s, u"Proprietor"_s},
                       {u"created_by"_s, u"Bola Ade"_s},
                       {u"created_by_email"_s, u"bola@brightstars.test"_s},
                       {u"choices"_s, QJsonArray{u"approve"_s, u"request_info"_s, u"reject"_s}},
                       {u"documents"_s, QJsonArray{}},
                       {u"history"_s, QJsonArray{}}};
    // QJsonObject::insert replaces an existing key, so `extra` overrides defaults and adds new
    // keys. For example, {"status":"rejected"} gives the same record with only its status changed.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

inline QJsonObject accountRow(int id, const QString &name, const QString &email,
                              const QString &type, const QString &status,
                              const QString &lastLogin = {})
{
    QJsonObject row{{u"id"_s, id},
                    {u"name"_s, name},
                    {u"email"_s, email},
                    {u"account_type"_s, type},
                    {u"status"_s, status}};
    // With no login time the member is left out entirely rather than set to null or empty, so
    // readers of a missing member are exercised.
    if (!lastLogin.isEmpty())
        row.insert(u"last_login_at"_s, lastLogin);
    return row;
}

// One account as GET /admin/users/<id> gives it: an active parent who also teaches.
inline QJsonObject accountDetail(const QJsonObject &extra = {})
{
    // The roles pair one personal role with an empty institution and one institution-scoped role.
    // "children" is 0 although the account type is guardian.
    QJsonObject record{
        {u"id"_s, 31},
        {u"name"_s, u"Chidi Nwosu"_s},
        {u"email"_s, u"chidi@mail.test"_s},
        {u"account_type"_s, u"guardian"_s},
        {u"status"_s, u"active"_s},
        {u"can_suspend"_s, true},
        {u"created_at"_s, u"2030-09-01T08:00:00"_s},
        {u"last_login_at"_s, u"2031-03-04T09:00:00"_s},
        {u"mfa"_s, true},
        {u"email_verified"_s, false},
        {u"app_devices"_s, 2},
        {u"suspended_reason"_s, u""_s},
        {u"roles"_s, QJsonArray{QJsonObject{{u"name"_s, u"Parent"_s},
                                            {u"institution"_s, u""_s},
                                            {u"scope"_s, u"personal"_s}},
                                QJsonObject{{u"name"_s, u"Teacher"_s},
                                            {u"institution"_s, u"Greenfield College"_s},
                                            {u"scope"_s, u"institution"_s}}}},
        {u"children"_s, 0},
        {u"history"_s, QJsonArray{QJsonObject{{u"label"_s, u"Signed in"_s},
                                              {u"actor"_s, u"Chidi Nwosu"_s},
                                              {u"created_at"_s, u"2031-03-04T09:00:00"_s}}}}};
    // Works the same way as in registration(): keys in `extra` win.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

// The text of the notice shown at the bottom of `window` now ("" when none).
inline QString noticeIn(QWidget *window)
{
    auto *toast = shown(window, u"toast"_s);
    // shown() already needs the toast visible relative to the window. isVisible() also needs the
    // window itself on screen, so a toast in a window never shown reads as empty.
    return toast && toast->isVisible() ? labelText(toast, u"toast-text"_s) : QString();
}

// An overview in the shape the service sends, as text so that the order of "ranges" is the
// one written (not alphabetical: 7d comes after 30d is not what sorting gives).
inline QByteArray overviewText(const QString &rangeKey = u"30d"_s,
                               const QString &rangeLabel = u"30 days"_s,
                               const QString &can = uR"({"institutions":true,"users":true})"_s,
                               const QString &queue = {}, const QString &recent = {})
{
    // The test is isNull(), not isEmpty(): only a default-constructed QString selects the built-in
    // two-item queue. Any other text, such as "[]", goes into the JSON verbatim.
    const QString reviewQueue =
        queue.isNull()
            ? uR"([{"id":4,"kind":"institution","name":"Bright Stars","sub":"cbt_organisation",
                   "created_at":"2031-03-01T10:00:00","status":"pending"},
                  {"id":9,"kind":"professional","name":"Kemi Ade","sub":"x",
                   "created_at":"2031-03-02T10:00:00","status":"info_requested"}])"_s
            : queue;
    // The same rule holds for `recent`: a null text selects the single built-in activity item.
    const QString recentText = recent.isNull()
                                   ? uR"([{"label":"Approved Greenfield","actor":"Amaka Obi",
                               "target_type":"institution","target_id":1,
                               "created_at":"2031-03-04T09:00:00"}])"_s
                                   : recent;
    // arg() fills %1 to %5 in order without escaping. rangeKey and rangeLabel land inside quotes,
    // so can, queue and recent must already be valid JSON. The kpis cover a plain total, a missing
    // total, a total sent as text, and a fractional total on an unknown key. The features cover a
    // money figure with its own text and one with no note.
    return uR"({"data":{
        "range":{"key":"%1","label":"%2"},
        "ranges":{"today":"Today","90d":"90 days","30d":"30 days","7d":"7 days","12m":"12 months"},
        "kpis":[
          {"key":"students","label":"Learners","total":1500,"new":30,
           "change":{"dir":"up","text":"+4%"}},
          {"key":"cbt","label":"Tests taken","new":12},
          {"key":"schools","label":"Schools","total":"42","new":1},
          {"key":"mystery","label":"Something new","total":2.5,"new":0}],
        "attendance":{"marked":1234},
        "queue":{"institutions":3,"professionals":2,"suspended":4},
        "can":%3,
        "signups":[{"label":"1","n":4,"long":"Mon 1 Mar"},{"label":"2","n":9,"long":"Tue 2 Mar"}],
        "mix":[{"label":"Learners","n":10},{"label":"Parents","n":5}],
        "features":[
          {"label":"Live classes","note":"Classes held","now":40,"now_text":"40",
           "change":{"dir":"down","text":"-3%"}},
          {"label":"Fees collected","note":"Paid online","money":true,"now":999999,
           "now_text":"₦1.2M"},
          {"label":"Tests","now":10}],
        "review_queue":%4,
        "recent":%5}})"_s.arg(rangeKey, rangeLabel, can, reviewQueue, recentText)
        .toUtf8();
}

} // namespace korvid::test
