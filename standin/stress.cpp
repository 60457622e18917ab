/*
 * Rewrites a JSON answer into its stress form by walking it recursively: stressed starts the walk,
 * stressedMember dispatches on the kind of value, and stressedObject rebuilds each object. A money
 * object (numeric amount, currency and text) keeps all its members, with only its amount and text
 * replaced by the 13-digit stress amount. Any other object loses its optional members and has each
 * remaining member rewritten. A string changes only when neither its member name nor its content
 * marks it as data: a written amount becomes the stress amount, a note-like member gains extra
 * lines, and any other text becomes exactly 200 characters.
 */
#include "stress.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

namespace korvid::standin {

namespace {

// Stored in JSON as a double, which holds it exactly because it is well below 2^53.
constexpr qint64 kStressAmount = 9876543210987;
constexpr int kLongText = 200;

// Members a record may lack: left out, so the screens show them as absent.
const QSet<QString> &optionalMembers()
{
    // Built once on first call. stressedObject drops these members at every depth, not only at the
    // top of the answer.
    static const QSet<QString> set{QStringLiteral("actor"),         QStringLiteral("category"),
                                   QStringLiteral("lga"),           QStringLiteral("position"),
                                   QStringLiteral("contact_phone"), QStringLiteral("avatar_url"),
                                   QStringLiteral("subtitle"),      QStringLiteral("note")};
    return set;
}

// Members that hold a note or a message: they get line breaks.
const QSet<QString> &bodyMembers()
{
    static const QSet<QString> set{
        QStringLiteral("body"),     QStringLiteral("message"), QStringLiteral("description"),
        QStringLiteral("feedback"), QStringLiteral("reason"),  QStringLiteral("instructions"),
        QStringLiteral("summary"),  QStringLiteral("details"), QStringLiteral("content")};
    return set;
}

// Members whose text the program reads as data (states, keys, addresses, times): kept.
bool keptMember(const QString &key)
{
    // Exact names are checked before suffixes, so "created_at", "user_id" or "avatar_url" keep
    // their text, while a name such as "title" matches neither and is rewritten.
    static const QSet<QString> exact{
        QStringLiteral("id"),         QStringLiteral("slug"),     QStringLiteral("email"),
        QStringLiteral("status"),     QStringLiteral("type"),     QStringLiteral("kind"),
        QStringLiteral("code"),       QStringLiteral("currency"), QStringLiteral("token"),
        QStringLiteral("icon"),       QStringLiteral("tone"),     QStringLiteral("role"),
        QStringLiteral("roles"),      QStringLiteral("key"),      QStringLiteral("link"),
        QStringLiteral("url"),        QStringLiteral("mime"),     QStringLiteral("state"),
        QStringLiteral("password"),   QStringLiteral("pin"),      QStringLiteral("answer"),
        QStringLiteral("permissions")};
    if (exact.contains(key))
        return true;
    for (const char *end : {"_at", "_url", "_id", "_ids", "_date", "_time", "_key", "_type",
                            "_status", "_email", "_slug", "_code", "_on"}) {
        if (key.endsWith(QLatin1String(end)))
            return true;
    }
    return false;
}

// Texts that are data whatever their member: words of a state, numbers, dates, addresses.
bool dataText(const QString &text)
{
    // "word" accepts state words such as "in_progress" and paths. "figure" accepts numbers, times
    // and ISO stamps made of digits, signs, T, Z and spaces. The empty string passes as well.
    static const QRegularExpression word(QStringLiteral("^[a-z0-9_.:/-]*$"));
    static const QRegularExpression figure(QStringLiteral("^[-+0-9.,:%TZ ]*$"));
    return text.isEmpty() || word.match(text).hasMatch() || figure.match(text).hasMatch() ||
           text.startsWith(QLatin1String("http")) || text.startsWith(QLatin1Char('/')) ||
           text.contains(QLatin1Char('@'));
}

QString moneyText()
{
    // United States English groups thousands with commas, so the result has the form that
    // moneyWords recognises.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    return QStringLiteral("\u20A6") + english.toString(kStressAmount) + QStringLiteral(".00");
}

// An amount the service has written out ("₦96,570,000.00").
bool moneyWords(const QString &text)
{
    // The currency sign, then digits with comma groups and an optional fraction: "₦96,570,000.00"
    // matches, but "₦ 5" and "5₦" do not.
    static const QRegularExpression amount(QStringLiteral("^\u20A6[0-9][0-9,]*(\\.[0-9]+)?$"));
    return amount.match(text).hasMatch();
}

QString longText(const QString &text)
{
    QString out = text + QStringLiteral(" Oluwadamilarechukwuemekaoghenekaroabubakar"
                                        "ifeanyichukwuomotola");
    const QString tail = QStringLiteral(" and a long tail of ordinary words");
    // The tail is appended whole until the text reaches at least 200 characters, and truncate then
    // cuts it to exactly 200. A text already longer than 200 loses its end, but its start is
    // always kept.
    while (out.size() < kLongText)
        out += tail;
    out.truncate(kLongText);
    return out;
}

QString brokenText(const QString &text)
{
    return text + QStringLiteral("\nA second line of the note.\nA third line, a little longer "
                                 "than the others, to see where it wraps.\nA fourth line.");
}

bool isMoney(const QJsonObject &object)
{
    return object.value(QLatin1String("amount")).isDouble() &&
           object.contains(QLatin1String("currency")) && object.contains(QLatin1String("text"));
}

QJsonValue stressedMember(const QString &key, const QJsonValue &value);

QJsonObject stressedObject(const QJsonObject &object)
{
    // Checked before optional members are removed, so a money object passes through with all of
    // its members.
    if (isMoney(object)) {
        QJsonObject out = object;
        out.insert(QStringLiteral("amount"), kStressAmount);
        out.insert(QStringLiteral("text"), moneyText());
        return out;
    }
    QJsonObject out;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (optionalMembers().contains(it.key()))
            continue;
        out.insert(it.key(), stressedMember(it.key(), it.value()));
    }
    return out;
}

QJsonValue stressedMember(const QString &key, const QJsonValue &value)
{
    if (value.isObject())
        return stressedObject(value.toObject());
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &item : value.toArray())
            out.append(stressedMember(key, item));
        return out;
    }
    // Numbers, booleans and null are returned unchanged. So are texts under a kept name, where the
    // name is that of the nearest enclosing member: arrays pass it on to every item, so each item
    // of "roles" stays as it is.
    if (!value.isString() || keptMember(key))
        return value;
    const QString text = value.toString();
    // A written amount is rewritten under any non-kept member, so it agrees with the amounts in
    // money objects.
    if (moneyWords(text))
        return moneyText();
    if (dataText(text))
        return value;
    return bodyMembers().contains(key) ? brokenText(text) : longText(text);
}

} // namespace

QJsonValue stressed(const QJsonValue &value)
{
    // The empty name matches no kept, optional or body member, so a top-level string is judged
    // only by its content.
    return stressedMember(QString(), value);
}

} // namespace korvid::standin
