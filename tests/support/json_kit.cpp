/*
 * Builds answer bodies from records: compact() writes an array as a list and anything else through
 * toObject(), so a scalar becomes {}; dataOf() wraps that text in {"data": ...}.
 */
#include "json_kit.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace korvid::test {

QByteArray compact(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

QByteArray dataOf(const QJsonValue &value)
{
    return "{\"data\":" + compact(value) + '}';
}

QJsonObject with(QJsonObject record, const QJsonObject &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        record.insert(it.key(), it.value());
    return record;
}

} // namespace korvid::test
