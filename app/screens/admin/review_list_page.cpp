// ReviewListPage: registrations of one kind, by status tab, type and search words.
#include "brand.h"
#include "screens/admin.h"
#include "screens/admin/parts.h"
#include "session.h"
#include "ui/accessible.h"
#include "ui/format.h"
#include "widgets/dash.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// The width asked for the search field; it can end up wider to fit its hint.
constexpr int searchWidth = 280;

// key is sent as the status and names the chip "tab-<key>"; label is the text shown before the
// count.
struct Tab {
    const char *key;
    const char *label;
};

// The status tabs, in the order shown.
constexpr Tab tabs[] = {
    {"pending", "Waiting"},     {"info_requested", "More info asked"},
    {"approved", "Approved"},   {"rejected", "Rejected"},
    {"suspended", "Suspended"}, {"all", "All"},
};

// A choice chip: its label and count; the selected one tinted.
QPushButton *tabChip(const QString &key)
{
    auto *chip = new QPushButton;
    chip->setObjectName(u"tab-"_s + key);
    // Checkable, so the :checked style marks the selected status; rebuildTabs sets both the text
    // and the check.
    chip->setCheckable(true);
    setAccessibleChoice(chip);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setStyleSheet(
        u"QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
        " padding: 7px 12px; }"
        "QPushButton:hover { background: %4; }"
        "QPushButton:checked { background: %5; color: %6; border-color: %6; }"_s.arg(
            Brand::css(Brand::white), Brand::css(Brand::navy), Brand::css(Brand::chipBorder),
            Brand::css(Brand::chipHover), Brand::css(Brand::filterChipSelected),
            Brand::css(Brand::brandBlue)));
    return chip;
}

} // namespace

ReviewListPage::ReviewListPage(Session &session, QString kind, QWidget *parent)
    : ListPage(session, parent)
    , m_kind(std::move(kind))
{
    setObjectName(u"review-list"_s);
    const bool inst = institutions();
    auto *header = new DashHeader(
        inst ? u"Schools and organisations"_s : u"Independent educators"_s,
        inst ? u"Approve new schools and CBT organisations, ask for more information, or suspend."_s
             : u"Check documents and approve educators before they can publish courses."_s);

    QList<QWidget *> filters;
    // m_tabs is filled in the order of tabs[], which rebuildTabs relies on to pair chip n with
    // tabs[n].
    for (const Tab &tab : tabs) {
        const QString key = QString::fromLatin1(tab.key);
        QPushButton *chip = tabChip(key);
        connect(chip, &QPushButton::clicked, this, [this, key] { selectStatus(key); });
        filters << chip;
        m_tabs << chip;
    }
    // The type drop-down appears only for institutions. Its "All types" item carries an empty
    // value, which leaves type out of the query.
    if (inst) {
        QComboBox *types = admin::dropDown(u"type-filter"_s, u"Type"_s,
                                           {{u"All types"_s, QString()},
                                            {u"Schools"_s, u"school"_s},
                                            {u"CBT organisations"_s, u"cbt_organisation"_s}},
                                           [this](const QString &type) { selectType(type); });
        filters << types;
    }
    QLineEdit *search = makeSearchField(inst ? u"Search name, state or representative"_s
                                             : u"Search name, email or subject"_s,
                                        searchWidth);
    filters << search;
    // The chips as high as the fields beside them, so that a row of filters lines up.
    search->ensurePolished();
    // Every chip takes the search field's hinted height, read after it has been polished.
    for (QWidget *chip : std::as_const(m_tabs))
        chip->setFixedHeight(search->sizeHint().height());
    // Run before any reply has come, so every chip shows a count of 0 at first.
    rebuildTabs();
    setUp(header, admin::filterCard(filters));
}

bool ReviewListPage::institutions() const
{
    return m_kind == "institutions"_L1;
}

QString ReviewListPage::tabLabel(const QString &label, const QString &count)
{
    // Two spaces between the label and the count, so "Waiting" with 3 gives "Waiting  3".
    return label + u"  "_s + count;
}

QString ReviewListPage::tabCount(const Record &counts, const QString &key)
{
    // "all" adds up every entry in counts, not only the tabs' keys: {pending: 3, approved: 5}
    // gives "8".
    if (key == "all"_L1) {
        qint64 sum = 0;
        for (auto it = counts.begin(); it != counts.end(); ++it)
            sum += it.value().toInteger(0); // a number that is not whole, or not a number: 0
        return QString::number(sum);
    }
    // Any other key shows its own count, or "0" when counts has no such key.
    return sn(counts, QLatin1StringView(key.toLatin1())).value_or(u"0"_s);
}

void ReviewListPage::rebuildTabs()
{
    Record counts;
    // A missing reply, meta or counts leaves counts empty, so every chip shows 0.
    if (data()) {
        if (const auto meta = obj(*data(), "meta"_L1))
            counts = obj(*meta, "counts"_L1).value_or(Record{});
    }
    for (qsizetype n = 0; n < m_tabs.size(); ++n) {
        auto *chip = static_cast<QPushButton *>(m_tabs[n]);
        const QString key = QString::fromLatin1(tabs[n].key);
        chip->setText(tabLabel(QString::fromLatin1(tabs[n].label), tabCount(counts, key)));
        chip->setChecked(key == m_status);
    }
}

void ReviewListPage::replyShown()
{
    // Each new reply brings fresh counts, so the chip labels are rebuilt.
    rebuildTabs();
}

void ReviewListPage::selectStatus(const QString &key)
{
    // The chips are rebuilt before filterChanged, so the chosen chip is checked without waiting
    // for a reply.
    m_status = key;
    rebuildTabs();
    filterChanged();
}

void ReviewListPage::selectType(const QString &type)
{
    // The type is not shown on the chips, so they are not rebuilt.
    m_type = type;
    filterChanged();
}

QString ReviewListPage::path() const
{
    return u"/admin/"_s + pathSegment(m_kind);
}

Query ReviewListPage::query() const
{
    // status and page always go; type and q only when they are not empty. Status "pending", page 2
    // and type "school" with no search words give {status: pending, page: 2, type: school}.
    Query q{{u"status"_s, m_status}, {u"page"_s, QString::number(page())}};
    if (!m_type.isEmpty())
        q.insert(u"type"_s, m_type);
    if (const QString words = searchWords(); !words.isEmpty())
        q.insert(u"q"_s, words);
    return q;
}

QWidget *ReviewListPage::card(const QList<Record> &rows)
{
    if (rows.isEmpty()) {
        // An empty page still gets a card, holding only the note and no dividers.
        return admin::rowsCard({new EmptyNote(u"Nothing here."_s, u"inbox_outlined"_s)}, false);
    }
    const bool inst = institutions();
    QList<QWidget *> items;
    for (const Record &registration : rows) {
        const QString name = shownName(s(registration, "name"_L1));
        const QString status = s(registration, "status"_L1);
        QString subtitle;
        if (inst) {
            // Student and teacher numbers are included only for an approved registration.
            subtitle = joinFacts(
                {admin::typeLabel(s(registration, "type"_L1)), s(registration, "state"_L1),
                 u"by "_s + s(registration, "representative"_L1),
                 status == "approved"_L1
                     ? QString::number(i(registration, "students"_L1)) + u" students · "_s +
                           QString::number(i(registration, "teachers"_L1)) + u" teachers"_s
                     : QString()});
        } else {
            subtitle = joinFacts({s(registration, "email"_L1), s(registration, "expertise"_L1)});
        }
        auto *row = new ListRow(name, subtitle);
        row->setObjectName(u"registration-row"_s);
        const qint64 id = i(registration, "id"_L1);
        // The id is also kept on the row as the "registrationId" property.
        row->setProperty("registrationId", id);
        row->setAvatar(admin::avatarLetter(name), inst ? Brand::toneViolet : Brand::toneAmber);
        row->addTrailing(textLabel(when(s(registration, "created_at"_L1), false),
                                   Brand::Type::caption, Brand::muted, nullptr, Wrap::No));
        row->addTrailing(statusPill(status));
        row->setChevron(true);
        // The id is copied into the slot, and a click opens that registration's ReviewPage on top
        // of this list.
        connect(row, &ListRow::clicked, this, [this, id] {
            openOnTop(new ReviewPage(m_session, m_kind, id), ReviewPage::appBarTitle(m_kind));
        });
        items << row;
    }
    return admin::rowsCard(items, true);
}

} // namespace korvid
