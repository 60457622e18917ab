// Key figures of the staff dashboards: a key-figure record read into a KpiCard.
#include "screens/school.h"

#include "ui/format.h"

#include <array>
#include <utility>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// Shown in place of a missing or null value, so a card never shows an empty figure.
const QString enDash = u"\u2013"_s;

struct KeyLook {
    const char *key;
    const char *icon;
    Tone tone;
};

// Keys with a fixed icon and tone, matched by exact comparison in table order; any other key gets
// kpiLook's fallback.
constexpr std::array<KeyLook, 9> looks{{
    {"students", "school_outlined", Tone::blue},
    {"teachers", "co_present_outlined", Tone::sky},
    {"classes", "meeting_room_outlined", Tone::violet},
    {"live", "videocam_outlined", Tone::red},
    {"attendance", "how_to_reg_outlined", Tone::green},
    {"assignments", "assignment_outlined", Tone::amber},
    {"submissions", "assignment_turned_in_outlined", Tone::green},
    {"tests", "quiz_outlined", Tone::orange},
    {"to_mark", "rate_review_outlined", Tone::amber},
}};

} // namespace

KpiLook kpiLook(const QString &key)
{
    for (const KeyLook &look : looks) {
        if (key == QLatin1StringView(look.key))
            return {QString::fromLatin1(look.icon), look.tone};
    }
    // The fallback for any key not in the table, the empty key included: the insights icon in
    // slate.
    return {u"insights_outlined"_s, Tone::slate};
}

QString kpiValueText(const Record &record)
{
    const QJsonValue value = record.value("value"_L1);
    // A missing or null value gives the en dash alone, with no suffix added.
    if (value.isUndefined() || value.isNull())
        return enDash;
    // A number goes through compact; anything else is read as text, so "92" with suffix "%" gives
    // "92%".
    const QString figure = value.isDouble() ? compact(value.toDouble()) : s(record, "value"_L1);
    return figure + s(record, "suffix"_L1);
}

KpiCard *kpiCard(const Record &record)
{
    const QString key = s(record, "key"_L1);
    const KpiLook look = kpiLook(key);
    const QString note = s(record, "note"_L1);
    auto *card = new KpiCard(look.icon, look.tone, kpiValueText(record), s(record, "label"_L1),
                             note.isEmpty() ? QStringList() : QStringList{note});
    card->setObjectName(u"kpi-card"_s);
    // The record's key is kept on the card as the dynamic property "kpiKey".
    card->setProperty("kpiKey", key);
    return card;
}

QList<QWidget *> kpiCards(const Record &data)
{
    QList<QWidget *> cards;
    // One card per record in "kpis", in order; a missing list gives no cards.
    for (const Record &record : listOrEmpty(data, "kpis"_L1))
        cards << kpiCard(record);
    return cards;
}

} // namespace korvid
