// The school fees panel's body and its rules.
#include "screens/school/fees.h"

#include "brand.h"
#include "screens/school.h"
#include "ui/layouts.h"
#include "ui/text.h"
#include "widgets/meters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace korvid::school {

using namespace Qt::StringLiterals;

namespace {

// These gaps and sizes are in pixels and go to the layouts' spacing calls and to fixed sizes; each
// changes only the spacing named in its comment.
constexpr int figGap = 16;       // between the three figures
constexpr int figCaptionGap = 4; // caption to amount
constexpr int barGap = 16;       // figures to the bar
constexpr int barHeight = 10;    // the share collected
constexpr int lineGap = 8;       // bar to the line of counts
constexpr int classesGap = 14;   // the line of counts to the classes
constexpr int classRowGap = 8;   // between the classes' lines
constexpr int amountsGap = 12;   // a class's amounts to its owing column
constexpr int owingWidth = 90;   // the owing column, right-aligned
// The divisor that turns a percentage into the bar's fraction: 87.5 / 100 = 0.875.
constexpr qreal percentScale = 100;

// The number in "percent_collected", when it is one.
std::optional<double> percentValue(const Record &fees)
{
    // Both a JSON number and a text are accepted, so a percentage sent as "87.5" still counts;
    // null, a missing key, a bool or an object gives nullopt.
    const QJsonValue value = fees.value("percent_collected"_L1);
    if (value.isDouble())
        return value.toDouble();
    if (value.isString()) {
        bool ok = false;
        // The text is trimmed, ok comes back false for text that is not a number such as "n/a",
        // and isfinite keeps out the infinities and NaN that a parse can produce.
        const double parsed = value.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(parsed))
            return parsed;
    }
    // With nullopt, percentCollected reports no percentage, collectedFraction returns 0 and
    // feesLine shows the no-invoices text.
    return std::nullopt;
}

// One class row: the name takes all spare width (stretch 1) and elides, then comes "paid of
// billed", then a fixed-width, right-aligned owing count. The row has no parent here; adding it to
// the Fees layout reparents it.
QWidget *classLine(const Record &row)
{
    auto *line = new QWidget;
    line->setObjectName(u"fees-class"_s);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *name =
        new ElidedLabel(s(row, "class"_L1), Brand::font(Brand::Type::label), Brand::bodyText);
    name->setObjectName(u"fees-class-name"_s);
    layout->addWidget(name, 1);
    layout->addSpacing(amountsGap);
    auto *amounts =
        new FitLabel(amountText(row, "paid"_L1) + u" of "_s + amountText(row, "billed"_L1),
                     Brand::font(Brand::Type::bodyStrong), Brand::navy);
    amounts->setObjectName(u"fees-class-amounts"_s);
    layout->addWidget(amounts, 0, Qt::AlignVCenter);
    layout->addSpacing(amountsGap);
    auto *owing = textLabel(QString::number(i(row, "owing"_L1)) + u" owing"_s, Brand::Type::caption,
                            Brand::muted, nullptr, Wrap::No);
    owing->setObjectName(u"fees-class-owing"_s);
    owing->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width of 90 gives the owing column the same width on every class row, so the amounts
    // to its left line up.
    owing->setFixedWidth(owingWidth);
    layout->addWidget(owing, 0, Qt::AlignVCenter);
    return line;
}

} // namespace

QString amountText(const Record &record, QLatin1StringView key)
{
    // When the member does not give a record, the result is an empty QString, so a figure or class
    // row shows a blank amount.
    const std::optional<Record> amount = obj(record, key);
    return amount ? s(*amount, "text"_L1) : QString();
}

std::optional<QString> percentCollected(const Record &fees)
{
    // percentValue decides: a value present but not readable as a finite number still gives
    // nullopt.
    if (!percentValue(fees))
        return std::nullopt;
    // As the service wrote it: 87.5 stays "87.5", 90 stays "90".
    return s(fees, "percent_collected"_L1).trimmed();
}

qreal collectedFraction(const Record &fees)
{
    const std::optional<double> percent = percentValue(fees);
    if (!percent)
        return 0;
    // 87.5 gives 0.875, 120 is held at 1 and -5 at 0, so the fill never leaves the bar.
    return std::clamp(qreal(*percent / percentScale), qreal(0), qreal(1));
}

QString feesLine(const Record &fees)
{
    // With "87.5", paid_in_full 35, invoices 40 and overdue 3 the line reads "87.5% collected · 35
    // of 40 invoices paid in full · 3 overdue".
    const std::optional<QString> percent = percentCollected(fees);
    if (!percent)
        return u"No invoices yet this term."_s;
    return *percent + u"% collected · "_s + QString::number(i(fees, "paid_in_full"_L1)) +
           u" of "_s + QString::number(i(fees, "invoices"_L1)) + u" invoices paid in full · "_s +
           QString::number(i(fees, "overdue"_L1)) + u" overdue"_s;
}

// ---- Fig -------------------------------------------------------------------------------

Fig::Fig(const QString &caption, const QString &value, QRgb color, QWidget *parent)
    : QWidget(parent)
    , m_color(QColor::fromRgba(color))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_caption = textLabel(caption, Brand::Type::caption, Brand::muted, nullptr, Wrap::No);
    layout->addWidget(m_caption);
    layout->addSpacing(figCaptionGap);
    // The amount is drawn in the given colour; m_color keeps that same colour for color() to
    // return.
    m_value = new FitLabel(value, Brand::font(Brand::Type::figureSmall), color);
    m_value->setObjectName(u"fig-value"_s);
    layout->addWidget(m_value);
    // The closing stretch keeps the caption and amount at the top when the row is taller than the
    // figure.
    layout->addStretch(1);
    // The accessible name joins caption and value, for example "Collected: £1,200", so both are
    // read out together.
    setAccessibleName(caption + u": "_s + value);
}

QString Fig::caption() const
{
    // Returns the caption label's text as set when the figure was built.
    return m_caption->text();
}

QString Fig::value() const
{
    return m_value->text();
}

// ---- Fees ------------------------------------------------------------------------------

Fees::Fees(const Record &fees, QWidget *parent)
    : QWidget(parent)
{
    // The sections are stacked top to bottom: the figures row, the bar, the line of counts, then
    // the class rows.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *figures = new QHBoxLayout;
    figures->setContentsMargins(0, 0, 0, 0);
    figures->setSpacing(figGap);
    struct Figure {
        const char *name;
        QString caption;
        QLatin1StringView key;
        QRgb color;
    };
    // Each figure gets stretch 1, so the three split the row's width equally; name becomes the
    // figure's object name.
    const Figure shown[] = {
        {"fee-billed", u"Billed"_s, "billed"_L1, Brand::navy},
        {"fee-paid", u"Collected"_s, "paid"_L1, Brand::toneGreen.foreground},
        {"fee-outstanding", u"Still owed"_s, "outstanding"_L1, Brand::toneOrange.foreground},
    };
    for (const Figure &figure : shown) {
        // The figure is made without a parent; adding it to the row puts it under this widget.
        auto *fig = new Fig(figure.caption, amountText(fees, figure.key), figure.color);
        fig->setObjectName(QString::fromLatin1(figure.name));
        figures->addWidget(fig, 1);
    }
    layout->addLayout(figures);

    layout->addSpacing(barGap);
    auto *bar =
        new MeterBar(collectedFraction(fees), Brand::color(Brand::toneGreen.foreground), barHeight);
    bar->setObjectName(u"fees-bar"_s);
    bar->setAccessibleName(u"Fees collected"_s);
    layout->addWidget(bar);

    layout->addSpacing(lineGap);
    auto *line = textLabel(feesLine(fees), Brand::Type::caption, Brand::muted);
    line->setObjectName(u"fees-line"_s);
    layout->addWidget(line);

    const QList<Record> byClass = listOrEmpty(fees, "by_class"_L1);
    // With no class rows there is no classesGap either, so the panel ends at the line of counts.
    if (!byClass.isEmpty()) {
        layout->addSpacing(classesGap);
        for (qsizetype n = 0; n < byClass.size(); ++n) {
            // The row gap goes only between rows, so there is none before the first row or after
            // the last.
            if (n > 0)
                layout->addSpacing(classRowGap);
            layout->addWidget(classLine(byClass[n]));
        }
    }
}

} // namespace korvid::school
