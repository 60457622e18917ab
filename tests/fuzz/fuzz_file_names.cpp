// libFuzzer target: the file-name rules for a name that the service sent (the input as UTF-8).
// The result is never empty, at most maxNameBytes in UTF-8, holds none of < > : " / \ | ? *, no
// control or direction-control character, does not end in a dot or space, is no Windows device
// name, and cleaning it again changes nothing. Run with a long -max_len and a short -timeout:
// the rules must take linear time.
#include "files.h"

#include <QSet>
#include <cstdint>
#include <cstdlib>

namespace {

// Windows reserves COM and LPT with the ASCII digits and the Latin-1 superscripts 1, 2 and 3
// only: "COM" followed by another script's digit is an ordinary name.
bool deviceName(const QString &name)
{
    QString base = name.section(u'.', 0, 0);
    while (base.endsWith(u' '))
        base.chop(1);
    base = base.toUpper();
    static const QSet<QString> plain{QStringLiteral("CON"),    QStringLiteral("PRN"),
                                     QStringLiteral("AUX"),    QStringLiteral("NUL"),
                                     QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (plain.contains(base))
        return true;
    return base.size() == 4 &&
           (base.startsWith(QLatin1StringView("COM")) ||
            base.startsWith(QLatin1StringView("LPT"))) &&
           ((base[3] >= u'0' && base[3] <= u'9') || base[3] == QChar(0xB9) ||
            base[3] == QChar(0xB2) || base[3] == QChar(0xB3));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString safe = korvid::safeFileName(name);
    if (safe.isEmpty() || safe.toUtf8().size() > korvid::maxNameBytes)
        std::abort();
    for (const QChar c : safe) {
        const char16_t u = c.unicode();
        if (QStringView(u"<>:\"/\\|?*").contains(c) || c.category() == QChar::Other_Control ||
            u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) ||
            (u >= 0x2066 && u <= 0x2069))
            std::abort();
    }
    if (safe.endsWith(u'.') || safe.endsWith(u' ') || deviceName(safe))
        std::abort();
    if (korvid::safeFileName(safe) != safe)
        std::abort();
    static_cast<void>(korvid::opensDirectly(safe));
    static_cast<void>(korvid::collisionName(safe, 7));
    return 0;
}
