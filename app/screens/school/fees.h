#pragma once
// The school fees panel's body: three figures (billed, collected, still owed), the share
// collected as a bar with its line of counts, and one line per class. Amounts are texts that
// the service has formatted (currency included); nothing here computes with money.
#include "api.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;

namespace korvid::school {

// The "text" of an amount member (`fees`."billed" …); "" when the member is not a record.
QString amountText(const Record &record, QLatin1StringView key);

// "percent_collected" as the service wrote it ("87.5", "90"), when it is a number (or a text
// that reads as one); std::nullopt when it is absent or anything else.
std::optional<QString> percentCollected(const Record &fees);

// The filled part of the bar: percent_collected / 100 held between 0 and 1; 0 without it.
qreal collectedFraction(const Record &fees);

// The grey line under the bar: "No invoices yet this term." without a percentage, otherwise
// "<percent>% collected · <paid_in_full> of <invoices> invoices paid in full · <overdue>
// overdue".
QString feesLine(const Record &fees);

// A small grey caption above a large extra-bold amount in its colour.
class Fig : public QWidget {
    Q_OBJECT
public:
    Fig(const QString &caption, const QString &value, QRgb color, QWidget *parent = nullptr);

    QString caption() const;
    QString value() const;
    QColor color() const { return m_color; }

private:
    QLabel *m_caption;
    QLabel *m_value;
    QColor m_color;
};

// The body of the "School fees" panel for the reply's "fees" record.
class Fees : public QWidget {
    Q_OBJECT
public:
    explicit Fees(const Record &fees, QWidget *parent = nullptr);
};

} // namespace korvid::school
