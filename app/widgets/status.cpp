/*
 * Turns status words from the service into a pill's label and tone; statusPill puts both on one
 * Pill. The tone lists are matched exactly and case-sensitively, while the label is built from the
 * word itself apart from one special case.
 */
#include "widgets/status.h"

#include <QStringList>

namespace korvid {

QString statusLabel(const QString &status)
{
    // This word is checked before the generic rule, which would otherwise produce "Info
    // requested".
    if (status == QLatin1String("info_requested"))
        return QStringLiteral("More info asked");
    QString label = status;
    label.replace(QLatin1Char('_'), QLatin1Char(' '));
    // The guard keeps an empty word from being indexed. Only the first character changes case, so
    // "IN_REVIEW" becomes "IN REVIEW".
    if (!label.isEmpty())
        label[0] = label[0].toUpper();
    return label;
}

PillTone statusTone(const QString &status)
{
    // The lists are built once and do not overlap, so the order of the checks does not change the
    // result; "live" alone maps to info.
    static const QStringList good = {QStringLiteral("approved"), QStringLiteral("active"),
                                     QStringLiteral("paid"), QStringLiteral("completed"),
                                     QStringLiteral("graded")};
    static const QStringList warn = {QStringLiteral("pending"), QStringLiteral("info_requested"),
                                     QStringLiteral("scheduled"), QStringLiteral("unpaid")};
    static const QStringList bad = {QStringLiteral("rejected"), QStringLiteral("suspended"),
                                    QStringLiteral("cancelled"), QStringLiteral("overdue")};
    if (good.contains(status, Qt::CaseSensitive))
        return PillTone::good;
    if (warn.contains(status, Qt::CaseSensitive))
        return PillTone::warn;
    if (bad.contains(status, Qt::CaseSensitive))
        return PillTone::bad;
    if (status == QLatin1String("live"))
        return PillTone::info;
    return PillTone::neutral;
}

// ---- statusPill ------------------------------------------------------------------------

Pill *statusPill(const QString &status, QWidget *parent)
{
    // The label is empty only for an empty status word, since every other word keeps at least one
    // character.
    auto *pill = new Pill(statusLabel(status), statusTone(status), parent);
    pill->setObjectName(QStringLiteral("status-pill"));
    // An empty status word has nothing to show: no empty capsule.
    if (pill->label().isEmpty())
        pill->setVisible(false);
    return pill;
}

} // namespace korvid
