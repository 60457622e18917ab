#pragma once
// Tone: the pair of colours (background, then foreground) of a key figure's icon badge, and of
// the avatars and badges that borrow the dashboards' colours.
#include "brand.h"

#include <QColor>
#include <QString>

namespace korvid {

struct Tone {
    QRgb background = Brand::toneSlate.background;
    QRgb foreground = Brand::toneSlate.foreground;

    constexpr Tone() = default;
    constexpr Tone(Brand::TonePair pair) // NOLINT(google-explicit-constructor)
        : background(pair.background)
        , foreground(pair.foreground)
    {
    }
    // A Tone goes wherever a Brand::TonePair does (ListRow badges and avatars).
    constexpr operator Brand::TonePair() const // NOLINT(google-explicit-constructor)
    {
        return {background, foreground};
    }

    QColor bg() const { return QColor::fromRgba(background); }
    QColor fg() const { return QColor::fromRgba(foreground); }

    // The dashboards' pairs by their plain names; `slate` is the fallback of a figure without
    // its own tone.
    static const Tone blue;
    static const Tone violet;
    static const Tone sky;
    static const Tone green;
    static const Tone amber;
    static const Tone orange;
    static const Tone red;
    static const Tone slate;

    // The pair of a plain name ("blue", "violet", "sky", "green", "amber", "orange", "red",
    // "slate"); any other name gives slate.
    static Tone named(const QString &name);

    friend constexpr bool operator==(const Tone &a, const Tone &b)
    {
        return a.background == b.background && a.foreground == b.foreground;
    }
};

inline constexpr Tone Tone::blue{Brand::toneBlue};
inline constexpr Tone Tone::violet{Brand::toneViolet};
inline constexpr Tone Tone::sky{Brand::toneSky};
inline constexpr Tone Tone::green{Brand::toneGreen};
inline constexpr Tone Tone::amber{Brand::toneAmber};
inline constexpr Tone Tone::orange{Brand::toneOrange};
inline constexpr Tone Tone::red{Brand::toneRed};
inline constexpr Tone Tone::slate{Brand::toneSlate};

} // namespace korvid
