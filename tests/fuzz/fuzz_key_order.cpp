// libFuzzer target: the member order read from a JSON text against Qt's JSON reader. Any text
// is read without failing; for a text that Qt reads as a document, every object in it has, at
// its JSON Pointer, exactly the member names that Qt found, each once.
#include "json_order.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <cstdint>
#include <cstdlib>

namespace {

void check(const korvid::KeyOrder &order, const QJsonValue &value, const QStringList &path,
           int depth)
{
    if (depth > 64)
        return;
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QStringList keys = order.keys(korvid::jsonPointer(path));
        const QSet<QString> unique(keys.cbegin(), keys.cend());
        const QStringList qtKeys = object.keys();
        if (unique.size() != keys.size() || unique != QSet<QString>(qtKeys.cbegin(), qtKeys.cend()))
            std::abort();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            check(order, it.value(), path + QStringList{it.key()}, depth + 1);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype n = 0; n < array.size() && n < 64; ++n)
            check(order, array.at(n), path + QStringList{QString::number(n)}, depth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    const korvid::KeyOrder order = korvid::KeyOrder::of(text);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return 0;
    if (doc.isObject())
        check(order, doc.object(), {}, 0);
    else if (doc.isArray())
        check(order, doc.array(), {}, 0);
    return 0;
}
