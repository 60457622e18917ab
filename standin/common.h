#pragma once
// Small shared pieces of the stand-in service: the request error type, JSON and time helpers.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <string>

namespace korvid::standin {

// Seconds, for times relative to the moment the service started.
constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// Thrown by handlers; the dispatcher turns it into the error body
// {"error": {"code", "message", "fields"?}} with the given status.
struct HttpError {
    int status = 500;
    QString code;
    QString message;
    QJsonObject fields;

    static HttpError badRequest(const QString &message);
    static HttpError unauthenticated();
    static HttpError forbidden(const QString &message = {});
    static HttpError notFound(const QString &what = {});
    // 422 with per-field messages; the message says to check the fields.
    static HttpError invalid(const QJsonObject &fields, const QString &message = {});
    // 422 without fields: a rule of the service refuses the action.
    static HttpError refused(const QString &code, const QString &message);
};

QString qs(const std::string &text);
std::string ss(const QString &text);

// Seconds and milliseconds since the epoch, wall clock.
qint64 nowSecs();
qint64 nowMsecs();
// RFC 3339 text of an instant, in local time with its offset.
QString iso(qint64 secs);
// The local calendar date (yyyy-MM-dd) of an instant.
QString ymd(qint64 secs);
// Local midnight that starts the day of the instant, plus whole days.
qint64 dayStart(qint64 secs, int plusDays = 0);
// An instant at a local clock time on the day `plusDays` after the one of `secs`.
qint64 atClock(qint64 secs, int plusDays, int hour, int minute);

// A JSON number: integral values as integers, others as reals.
QJsonValue num(double value);
// A money object with the amount in naira and its formatted text.
QJsonObject money(qint64 naira);
QJsonArray strings(const QStringList &list);

// A JSON object whose members keep the given order on the wire (QJsonObject sorts its keys).
// It stands in the record as a placeholder that serialize() expands; placeholders live until
// the next resetOrdered() on the same thread.
using Members = QList<std::pair<QString, QJsonValue>>;
QJsonValue ordered(const Members &members);
void resetOrdered();
// Compact JSON text of the object with every ordered placeholder expanded.
QByteArray serialize(const QJsonObject &object);
// The plain (key-sorted) object of ordered members, for reading them back.
QJsonObject plain(const Members &members);

// Replaces every "_" by a space.
QString spaced(QString word);
// A readable file-name-safe form of a name (for download paths).
QString safeFileName(const QString &name);

} // namespace korvid::standin
