// AccountsPage: every account of the service, by name or e-mail, kind and status.
#include "brand.h"
#include "screens/admin.h"
#include "screens/admin/parts.h"
#include "session.h"
#include "ui/format.h"
#include "widgets/dash.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// Builds the administration page that lists the service's accounts, with a search field and two
// drop-downs, for kind and status, on top of ListPage. Choosing a kind or status stores the value
// and calls filterChanged, which reloads from page 1. query turns the page, the search words and
// the stored filters into the request parameters sent to path. card turns each returned record
// into a clickable row that opens that account's detail page on the page stack. searchWidth is the
// search field's width in pixels.
constexpr int searchWidth = 320;
} // namespace

AccountsPage::AccountsPage(Session &session, QWidget *parent)
    : ListPage(session, parent)
{
    setObjectName(u"accounts-list"_s);
    auto *header = new DashHeader(
        u"Accounts"_s,
        u"Find anyone on KORVID, see their roles and sign-in history, and suspend or reactivate."_s);

    QLineEdit *search = makeSearchField(u"Search by name or email"_s, searchWidth);
    // The first entry has an empty value, so choosing "All kinds" empties m_type and query then
    // sends no type parameter at all.
    QList<std::pair<QString, QString>> kinds{{u"All kinds"_s, QString()}};
    for (const char *kind : {"learner", "guardian", "professional", "institution_staff",
                             "managed_child", "platform_staff"}) {
        const QString word = QString::fromLatin1(kind);
        // Each word is both the value sent as the type parameter and, through admin::typeLabel,
        // the text shown in the drop-down.
        kinds.append({admin::typeLabel(word), word});
    }
    QComboBox *kindBox = admin::dropDown(u"type-filter"_s, u"Kind"_s, kinds,
                                         [this](const QString &type) { selectType(type); });
    QComboBox *statusBox = admin::dropDown(u"status-filter"_s, u"Status"_s,
                                           {{u"Any status"_s, QString()},
                                            {u"Active"_s, u"active"_s},
                                            {u"Suspended"_s, u"suspended"_s}},
                                           [this](const QString &status) { selectStatus(status); });
    setUp(header, admin::filterCard({search, kindBox, statusBox}));
}

void AccountsPage::selectType(const QString &type)
{
    m_type = type;
    filterChanged();
}

void AccountsPage::selectStatus(const QString &status)
{
    m_status = status;
    filterChanged();
}

QString AccountsPage::path() const
{
    return u"/admin/users"_s;
}

Query AccountsPage::query() const
{
    // The page is always sent; q, type and status are sent only when set. For example, page 2 with
    // status "suspended" and an empty search gives {page: "2", status: "suspended"}.
    Query q{{u"page"_s, QString::number(page())}};
    if (const QString words = searchWords(); !words.isEmpty())
        q.insert(u"q"_s, words);
    if (!m_type.isEmpty())
        q.insert(u"type"_s, m_type);
    if (!m_status.isEmpty())
        q.insert(u"status"_s, m_status);
    return q;
}

QWidget *AccountsPage::card(const QList<Record> &rows)
{
    // An empty reply shows a single note in place of rows.
    if (rows.isEmpty())
        return admin::rowsCard({new EmptyNote(u"No accounts match."_s, u"inbox_outlined"_s)},
                               false);
    QList<QWidget *> items;
    for (const Record &account : rows) {
        const QString name = shownName(s(account, "name"_L1));
        const QString email = s(account, "email"_L1);
        auto *row =
            new ListRow(name, (email.isEmpty() ? u"No email (child profile)"_s : email) + u" · "_s +
                                  admin::typeLabel(s(account, "account_type"_L1)));
        row->setObjectName(u"account-row"_s);
        // The id goes both into a row property and into the click handler by value, so each row
        // opens its own account.
        const qint64 id = i(account, "id"_L1);
        row->setProperty("accountId", id);
        row->setAvatar(admin::avatarLetter(name), Brand::toneBlue);
        const QString lastLogin = s(account, "last_login_at"_L1);
        // An empty last_login_at reads "Never signed in"; otherwise the time is shown relative to
        // now.
        auto *signedIn = textLabel(lastLogin.isEmpty() ? u"Never signed in"_s
                                                       : u"Signed in "_s + relative(lastLogin),
                                   Brand::Type::caption, Brand::muted, nullptr, Wrap::No);
        signedIn->setObjectName(u"account-last-sign-in"_s);
        row->addTrailing(signedIn);
        row->addTrailing(statusPill(s(account, "status"_L1)));
        row->setChevron(true);
        connect(row, &ListRow::clicked, this, [this, id] {
            openOnTop(new AccountDetailPage(m_session, id), AccountDetailPage::appBarTitle);
        });
        items << row;
    }
    return admin::rowsCard(items, true);
}

} // namespace korvid
