/*
 * Builds assignment request paths and a selectable text label. Both paths pass their parts through
 * pathSegment, so a bad slug throws here instead of producing a wrong URL, and assignmentPath
 * extends assignmentsPath with the id.
 */
#include "screens/assignments/parts.h"

#include "api.h"
#include "brand.h"
#include "ui/text.h"

#include <QUrl>

namespace korvid::assignments {

using namespace Qt::StringLiterals;

QString assignmentsPath(const QString &schoolSlug)
{
    return u"/schools/"_s + pathSegment(schoolSlug) + u"/assignments"_s;
}

QString assignmentPath(const QString &schoolSlug, qint64 id)
{
    return assignmentsPath(schoolSlug) + u'/' + pathSegment(id);
}

QLabel *selectableText(const QString &text, QWidget *parent)
{
    QLabel *label = textLabel(text, Brand::Type::body, Brand::bodyText, parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

} // namespace korvid::assignments
