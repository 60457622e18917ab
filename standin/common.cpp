#include "common.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QLocale>
#include <cmath>
#include <random>
#include <vector>

namespace korvid::standin {

HttpError HttpError::badRequest(const QString &message)
{
    return {400, QStringLiteral("bad_request"), message, {}};
}

HttpError HttpError::unauthenticated()
{
    return {401,
            QStringLiteral("unauthenticated"),
            QStringLiteral("Your sign-in has ended. Please sign in again."),
            {}};
}

HttpError HttpError::forbidden(const QString &message)
{
    return {403,
            QStringLiteral("forbidden"),
            message.isEmpty() ? QStringLiteral("You do not have access to this.") : message,
            {}};
}

HttpError HttpError::notFound(const QString &what)
{
    return {404,
            QStringLiteral("not_found"),
            what.isEmpty() ? QStringLiteral("We could not find that.")
                           : QStringLiteral("We could not find that %1.").arg(what),
            {}};
}

HttpError HttpError::invalid(const QJsonObject &fields, const QString &message)
{
    // Only invalid() fills the fields object, which is how writeError decides whether the body
    // carries a "fields" member.
    return {422, QStringLiteral("invalid"),
            message.isEmpty() ? QStringLiteral("Please check the highlighted fields.") : message,
            fields};
}

HttpError HttpError::refused(const QString &code, const QString &message)
{
    return {422, code, message, {}};
}

QString qs(const std::string &text)
{
    // The explicit length means text with embedded NUL bytes is converted whole, not cut at the
    // first NUL.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string ss(const QString &text)
{
    return text.toStdString();
}

qint64 nowSecs()
{
    return QDateTime::currentSecsSinceEpoch();
}

qint64 nowMsecs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString iso(qint64 secs)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secs);
    const int offset = local.offsetFromUtc();
    // The local offset is read first and then fixed on the value, so the ISO text ends in an
    // explicit offset such as "+01:00".
    return QDateTime::fromSecsSinceEpoch(secs, Qt::OffsetFromUTC, offset).toString(Qt::ISODate);
}

QString ymd(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).date().toString(QStringLiteral("yyyy-MM-dd"));
}

qint64 dayStart(qint64 secs, int plusDays)
{
    const QDate date = QDateTime::fromSecsSinceEpoch(secs).date().addDays(plusDays);
    // startOfDay() still gives an instant on a day whose local midnight is skipped by a clock
    // change.
    return date.startOfDay().toSecsSinceEpoch();
}

qint64 atClock(qint64 secs, int plusDays, int hour, int minute)
{
    const QDate date = QDateTime::fromSecsSinceEpoch(secs).date().addDays(plusDays);
    return QDateTime(date, QTime(hour, minute)).toSecsSinceEpoch();
}

QJsonValue num(double value)
{
    // The 9e15 bound keeps the integer within the range a double holds exactly. For example, 3.0
    // becomes the integer 3, while 2.345 becomes round(23.45)/10 = 2.3.
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 9e15) {
        return QJsonValue(static_cast<qint64>(value));
    }
    return QJsonValue(std::round(value * 10.0) / 10.0);
}

QJsonObject money(qint64 naira)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // This uses US English digit grouping under the naira sign, so 1500 gives the text "₦1,500.00"
    // with the amount kept as 1500.
    const QString text = QStringLiteral("\u20A6") + english.toString(naira) + QStringLiteral(".00");
    return {{QStringLiteral("amount"), naira},
            {QStringLiteral("currency"), QStringLiteral("NGN")},
            {QStringLiteral("text"), text}};
}

QJsonArray strings(const QStringList &list)
{
    QJsonArray out;
    for (const QString &s : list) {
        out.append(s);
    }
    return out;
}

namespace {

// The list is per thread, so requests served on different threads never share placeholder indices.
thread_local std::vector<QByteArray> orderedTexts;

// Makes the placeholders impossible to forge from text that users send.
const QByteArray &nonce()
{
    static const QByteArray value = [] {
        std::random_device device;
        // Two 32-bit draws are joined into one 64-bit value and written in hex.
        return QByteArray::number(static_cast<qulonglong>(device()) << 32 | device(), 16);
    }();
    return value;
}

QByteArray valueText(const QJsonValue &value)
{
    // Wrap in an array so every kind of value serializes, then strip the brackets.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For example, the string a serializes as ["a"], and cutting the first and last byte leaves
    // "a".
    return text.mid(1, text.size() - 2);
}

QByteArray placeholder(size_t index)
{
    return "\"\\u0001ord:" + nonce() + ':' + QByteArray::number(static_cast<qulonglong>(index)) +
           '"';
}

} // namespace

QJsonValue ordered(const Members &members)
{
    QByteArray text = "{";
    bool first = true;
    for (const auto &[key, value] : members) {
        if (!first) {
            text += ',';
        }
        first = false;
        text += valueText(key) + ':' + valueText(value);
    }
    text += '}';
    orderedTexts.push_back(text);
    // The returned index is the object's position in orderedTexts, so it is valid only until
    // resetOrdered() runs on this thread.
    return QJsonValue(QStringLiteral("\u0001ord:%1:%2")
                          .arg(QString::fromLatin1(nonce()))
                          .arg(orderedTexts.size() - 1));
}

void resetOrdered()
{
    orderedTexts.clear();
}

QByteArray serialize(const QJsonObject &object)
{
    QByteArray text = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Indices are replaced from highest to lowest. An outer ordered object is created after the
    // objects nested in it, so its stored text holds their placeholders. Expanding it first
    // exposes those placeholders to the later, lower-index replacements.
    for (size_t i = orderedTexts.size(); i-- > 0;) {
        text.replace(placeholder(i), orderedTexts[i]);
    }
    return text;
}

QJsonObject plain(const Members &members)
{
    QJsonObject out;
    for (const auto &[key, value] : members) {
        // A duplicate key keeps the last value given.
        out.insert(key, value);
    }
    return out;
}

QString spaced(QString word)
{
    return word.replace(QLatin1Char('_'), QLatin1Char(' '));
}

QString safeFileName(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        if (c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
            c == QLatin1Char('_')) {
            out.append(c);
        } else {
            out.append(QLatin1Char('_'));
        }
    }
    // The check runs after replacement. For example, "my report.pdf" becomes "my_report.pdf",
    // ".env" becomes "file.env", and an empty name becomes "file".
    if (out.isEmpty() || out.startsWith(QLatin1Char('.'))) {
        out.prepend(QStringLiteral("file"));
    }
    return out;
}

} // namespace korvid::standin
