#pragma once
// JSON that tests serve: records written in a test, made into the bytes of an answer.
#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

namespace korvid::test {

// The compact JSON text of a list or an object.
QByteArray compact(const QJsonValue &value);
// An answer's body: {"data": value}.
QByteArray dataOf(const QJsonValue &value);
// `record` with the members of `extra` added, or replacing its own of the same name.
QJsonObject with(QJsonObject record, const QJsonObject &extra);

} // namespace korvid::test
