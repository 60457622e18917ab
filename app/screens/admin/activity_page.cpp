// ActivityPage: the audit log, newest first, searchable and paged.
#include "screens/admin.h"
#include "screens/admin/parts.h"
#include "widgets/dash.h"

#include <QLabel>
#include <QLineEdit>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {
// Shows the audit log as a ListPage whose only filter is a 280-pixel search field placed in the
// header, so no filter card is passed to setUp. query sends the current page and any trimmed
// search words to /admin/audit, and card wraps each returned entry in an ActivityTile.
constexpr int searchWidth = 280;
} // namespace

ActivityPage::ActivityPage(Session &session, QWidget *parent)
    : ListPage(session, parent)
{
    setObjectName(u"activity-list"_s);
    auto *header = new DashHeader(
        u"Activity log"_s,
        u"Every sign-in, decision and change on KORVID, newest first. It cannot be edited."_s,
        {makeSearchField(u"Search action or person"_s, searchWidth)});
    setUp(header, nullptr);
}

QString ActivityPage::path() const
{
    return u"/admin/audit"_s;
}

Query ActivityPage::query() const
{
    Query q{{u"page"_s, QString::number(page())}};
    if (const QString words = searchWords(); !words.isEmpty())
        q.insert(u"q"_s, words);
    return q;
}

QWidget *ActivityPage::card(const QList<Record> &rows)
{
    QList<QWidget *> tiles;
    // An empty reply still yields a card, just with no tiles in it.
    for (const Record &entry : rows)
        tiles << new admin::ActivityTile(entry);
    return admin::rowsCard(tiles, false);
}

} // namespace korvid
