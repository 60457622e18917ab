// ChildrenPage: the children linked to a guardian's account.
#include "brand.h"
#include "screens/account.h"
#include "screens/children.h"
#include "session.h"
#include "settings.h"
#include "ui/blocks.h"
#include "ui/format.h"
#include "ui/list_row.h"
#include "ui/navigation.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

// Both flags are read with b(), so a child without "has_pin" is never offered a profile.
bool offersProfile(const Record &child)
{
    return b(child, "has_pin"_L1) && !b(child, "own_login"_L1);
}

// The loader is a child of this page. It fetches /children and builds the title and the list
// section from the reply.
ChildrenPage::ChildrenPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(u"children-page"_s);
    Api *api = &m_session.api();
    QPointer<ChildrenPage> self(this);
    m_loader = new Loader(
        [api]() -> QCoro::Task<QList<Record>> {
            QCoro::Task<QJsonValue> getting = api->get(u"/children"_s);
            const QJsonValue reply = co_await std::move(getting);
            co_return asList(reply);
        },
        [self](const QList<Record> &children, const AsyncAction &reload) -> QWidget * {
            QList<QWidget *> rows;
            for (const Record &child : children) {
                // The same shown name is used for the row title and for the avatar initial.
                const QString name = shownName(s(child, "name"_L1));
                auto *row =
                    new ListRow(name, joinFacts({s(child, "relationship"_L1), s(child, "level"_L1),
                                                 s(child, "class_year"_L1)}));
                const qint64 id = i(child, "id"_L1);
                row->setObjectName(u"child-row"_s);
                row->setProperty("childId", id);
                row->setAvatar(initialOf(name), Brand::toneBlue);
                // The profile button needs the page and its session, so it is skipped when the
                // page is already gone.
                if (offersProfile(child) && self)
                    row->addTrailing(openProfileButton(self, self->m_session, child));
                row->setChevron(true);
                // The row is the connection's context, so the connection ends with the row. The
                // self check covers a page that is gone while its row is still alive.
                QObject::connect(row, &ListRow::clicked, row, [self, id] {
                    if (self)
                        self->open(id);
                });
                rows << row;
            }
            // With no children, the section shows a hint that names the web site from the
            // settings.
            auto *section = new Section(u"Children"_s, rows,
                                        u"No children linked yet. You can add a child on "_s +
                                            settings::webSiteName() + u'.');
            section->setObjectName(u"children-section"_s);
            return new PageBody(
                {new PageTitle(u"Your children"_s,
                               u"Their classes, work, marks, missed classes and school fees."_s),
                 section},
                reload, maxWidth);
        },
        this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_loader);
}

// Pushes a new ChildPage only when this page sits in a PageStack; otherwise nothing happens.
void ChildrenPage::open(qint64 childId)
{
    if (PageStack *stack = PageStack::of(this))
        stack->push(new ChildPage(m_session, childId), ChildPage::appBarTitle);
}

} // namespace korvid
