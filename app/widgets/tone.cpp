/*
 * Maps a plain colour name to its constant Tone by exact, case-sensitive comparison.
 */
#include "widgets/tone.h"

namespace korvid {

Tone Tone::named(const QString &name)
{
    if (name == QLatin1String("blue"))
        return blue;
    if (name == QLatin1String("violet"))
        return violet;
    if (name == QLatin1String("sky"))
        return sky;
    if (name == QLatin1String("green"))
        return green;
    if (name == QLatin1String("amber"))
        return amber;
    if (name == QLatin1String("orange"))
        return orange;
    if (name == QLatin1String("red"))
        return red;
    // "slate", an empty name and any unknown or differently cased name all end here.
    return slate;
}
} // namespace korvid
