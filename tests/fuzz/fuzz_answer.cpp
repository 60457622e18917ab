// libFuzzer target: an answer of the service as the program reads it, without the network.
// The first two bytes choose the status (100 to 599), the rest is the body. readAnswer either
// gives the object or throws ApiException; the reading helpers then take every member of the
// object and of its "data" without failing (only list() may throw JsonTypeError). For an error
// status, the field messages are those of the body's "error"."fields", each once.
#include "api.h"

#include <QJsonDocument>
#include <QSet>
#include <cstdint>
#include <cstdlib>

namespace {

void readEverything(const korvid::Record &record)
{
    using namespace korvid;
    for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
        const QString key = it.key();
        const QByteArray latin = key.toLatin1();
        const QLatin1StringView k(latin);
        static_cast<void>(s(record, k));
        static_cast<void>(sn(record, k));
        static_cast<void>(i(record, k));
        static_cast<void>(b(record, k));
        static_cast<void>(obj(record, k));
        try {
            static_cast<void>(list(record, k));
        } catch (const JsonTypeError &) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int status = 100 + (data[0] * 256 + data[1]) % 500;
    const QByteArray body(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    try {
        const korvid::Record whole = korvid::readAnswer(status, body);
        if (status < 200 || status >= 300)
            std::abort(); // only a success status gives an object
        readEverything(whole);
        readEverything(korvid::asMap(whole.value(QLatin1StringView("data"))));
    } catch (const korvid::ApiException &e) {
        if (e.message.trimmed().isEmpty() || e.status != status)
            std::abort();
        // Field messages come from the body's error object only, each field once.
        QSet<QString> seen;
        for (const auto &[field, message] : e.fields) {
            if (seen.contains(field))
                std::abort();
            seen.insert(field);
        }
        const QJsonObject error =
            QJsonDocument::fromJson(body).object().value(QLatin1StringView("error")).toObject();
        const QJsonObject fields = error.value(QLatin1StringView("fields")).toObject();
        if (e.fields.size() != (status >= 300 || status < 200 ? fields.size() : 0) &&
            QByteArrayView(body).isValidUtf8())
            std::abort();
    }
    return 0;
}
