// NotificationsPage: the alerts, page by page.
#include "screens/notifications.h"

#include "async.h"
#include "brand.h"
#include "session.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/format.h"
#include "ui/icon_view.h"
#include "ui/links.h"
#include "ui/list_row.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <cmath>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

constexpr int linkIconSize = 18;
constexpr int buttonIconSize = 18;

// The 1-pixel rule between two rows, as a section draws it.
QWidget *rule()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, Brand::color(Brand::rowDivider));
    line->setPalette(palette);
    return line;
}

QPushButton *outlinedButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setProperty("kind", u"outlined"_s);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
}

bool isRead(const Record &item)
{
    return b(item, "read"_L1);
}

} // namespace

std::optional<qint64> nextCursor(const QJsonObject &answer)
{
    const QJsonValue meta = answer.value("meta"_L1);
    if (!meta.isObject())
        return std::nullopt;
    const QJsonValue next = meta.toObject().value("next_before"_L1);
    if (!next.isDouble())
        return std::nullopt;
    const double value = next.toDouble();
    if (!std::isfinite(value) || value != std::trunc(value) || std::abs(value) > 9.0e15)
        return std::nullopt;
    return next.toInteger(qint64(value));
}

NotificationsPage::NotificationsPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(u"notifications-page"_s);

    m_markAll = outlinedButton(u"Mark all as read"_s, u"alerts-mark-all"_s);
    m_markAll->setIcon(Brand::icon(u"done_all"_s, Brand::navy));
    m_markAll->setIconSize(QSize(buttonIconSize, buttonIconSize));
    connect(m_markAll, &QPushButton::clicked, this, [this] { detach(_read()); });
    auto *title =
        new PageTitle(u"Alerts"_s, u"Messages from your schools and KORVID."_s, m_markAll);

    auto *sectionBox = new QWidget;
    m_sectionHolder = new QVBoxLayout(sectionBox);
    m_sectionHolder->setContentsMargins(0, 0, 0, 0);
    m_sectionHolder->setSpacing(0);

    m_olderRow = new QWidget;
    auto *olderLayout = new QHBoxLayout(m_olderRow);
    olderLayout->setContentsMargins(0, 0, 0, 0);
    m_older = outlinedButton(u"Show older alerts"_s, u"alerts-older"_s);
    connect(m_older, &QPushButton::clicked, this, [this] { detach(_load()); });
    olderLayout->addStretch(1);
    olderLayout->addWidget(m_older);
    olderLayout->addStretch(1);

    const AsyncAction refresh = [self = QPointer<NotificationsPage>(this)]() -> QCoro::Task<> {
        if (self)
            co_await self->_load(true);
    };
    m_body = new PageBody({title, sectionBox, m_olderRow}, refresh, maxWidth);

    m_pages = new QStackedLayout(this);
    m_pages->addWidget(m_body);
    rebuildList();
    rebuild();
}

NotificationsPage::~NotificationsPage() = default;

void NotificationsPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        detach(_load(true));
    }
}

QCoro::Task<> NotificationsPage::_load(bool reset)
{
    if (!reset && !m_nextBefore)
        co_return;
    QPointer<NotificationsPage> self(this);
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    rebuild();

    Query query;
    if (!reset)
        query.insert(u"before"_s, QString::number(*m_nextBefore));
    // The session outlives every page: safe to hold across the await.
    Api &api = m_session.api();
    std::optional<QString> failure;
    try {
        const QJsonObject answer = co_await api.getFull(u"/notifications"_s, query);
        if (!self || generation != m_generation)
            co_return;
        take(answer, reset);
    } catch (const ApiException &e) {
        failure = e.message;
    } catch (const std::exception &) {
        failure = messages::badResponse; // "data" was not a list
    }
    if (!self || generation != m_generation)
        co_return;
    m_error = failure;
    m_loading = false;
    rebuild();
}

void NotificationsPage::take(const QJsonObject &answer, bool reset)
{
    const QList<Record> records = asList(answer.value("data"_L1));
    m_nextBefore = nextCursor(answer);
    if (reset) {
        m_items = records;
        rebuildList();
        return;
    }
    const qsizetype from = m_items.size();
    m_items.append(records);
    if (from == 0)
        rebuildList();
    else
        appendRows(from);
}

QCoro::Task<> NotificationsPage::_read(std::optional<QList<qint64>> ids)
{
    QPointer<NotificationsPage> self(this);
    QJsonObject body;
    if (ids) {
        QJsonArray list;
        for (const qint64 id : std::as_const(*ids))
            list.append(id);
        body.insert(u"ids"_s, list);
    }
    Session &session = m_session; // outlives every page
    const QString account = session.user() ? s(*session.user(), "id"_L1) : QString();
    try {
        const Record data = asMap(co_await session.api().post(u"/notifications/read"_s, body));
        // The count belongs to the account that asked; it is not put on another one.
        if (session.user() && s(*session.user(), "id"_L1) == account)
            session.setUnread(i(data, "unread"_L1));
    } catch (const ApiException &e) {
        if (self)
            toast(this, e.message);
        co_return;
    }
    if (!self)
        co_return;
    for (qsizetype n = 0; n < m_items.size(); ++n) {
        if (ids && !ids->contains(i(m_items[n], "id"_L1)))
            continue;
        if (isRead(m_items[n]))
            continue;
        m_items[n].insert(u"read"_s, true);
        restyle(n);
    }
    rebuild();
}

void NotificationsPage::rebuild()
{
    if (m_error && m_items.isEmpty()) {
        if (m_errorPanel) {
            m_pages->removeWidget(m_errorPanel);
            m_errorPanel->deleteLater();
        }
        m_errorPanel = new ErrorPanel(*m_error, [this] { detach(_load(true)); });
        m_errorPanel->setObjectName(u"alerts-error"_s);
        m_pages->addWidget(m_errorPanel);
        m_pages->setCurrentWidget(m_errorPanel);
        return;
    }
    m_pages->setCurrentWidget(m_body);
    if (m_errorPanel) {
        m_pages->removeWidget(m_errorPanel);
        m_errorPanel->deleteLater();
        m_errorPanel = nullptr;
    }

    bool unread = false;
    for (const Record &item : std::as_const(m_items))
        unread = unread || !isRead(item);
    m_markAll->setVisible(unread);

    if (m_items.isEmpty() && m_section) {
        if (auto *empty = m_section->findChild<QLabel *>(u"section-empty"_s))
            empty->setText(m_loading ? u"Loading..."_s : u"No alerts yet."_s);
    }

    m_olderRow->setVisible(m_nextBefore.has_value());
    m_older->setText(m_loading ? u"Loading..."_s : u"Show older alerts"_s);
    m_older->setEnabled(!m_loading);
}

void NotificationsPage::rebuildList()
{
    if (m_section) {
        m_section->hide();
        m_section->deleteLater(); // a row of it may be what runs this
    }
    m_rows.clear();
    m_blocks = nullptr;
    Section *section = nullptr;
    if (m_items.isEmpty()) {
        section =
            new Section(u"All alerts"_s, {}, m_loading ? u"Loading..."_s : u"No alerts yet."_s);
    } else {
        m_blocks = new QWidget;
        auto *column = new QVBoxLayout(m_blocks);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        section = new Section(u"All alerts"_s, {m_blocks});
        appendRows(0);
    }
    section->setObjectName(u"alerts-section"_s);
    m_section = section;
    m_sectionHolder->addWidget(section);
}

void NotificationsPage::appendRows(qsizetype from)
{
    if (!m_blocks)
        return;
    // One block per page: the blocks above keep their laid-out rows.
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (qsizetype n = from; n < m_items.size(); ++n) {
        const Record &item = m_items[n];
        if (n > 0)
            column->addWidget(rule());
        const QString body = s(item, "body"_L1);
        const QString time = when(s(item, "created_at"_L1));
        QStringList lines;
        if (!body.isEmpty())
            lines << body;
        if (!time.isEmpty())
            lines << time;
        auto *row = new ListRow(s(item, "title"_L1), lines.join(u'\n'));
        row->setObjectName(u"alert-row"_s);
        row->setProperty("notificationId", i(item, "id"_L1));
        if (!s(item, "link"_L1).isEmpty()) {
            auto *icon = new IconView(u"open_in_new"_s, linkIconSize, Brand::muted);
            icon->setObjectName(u"alert-link"_s);
            row->addTrailing(icon);
        }
        connect(row, &ListRow::clicked, this, [this, n] { tap(n); });
        column->addWidget(row);
        m_rows.append(row);
        restyle(n);
    }
    m_blocks->layout()->addWidget(block);
}

void NotificationsPage::restyle(qsizetype index)
{
    if (index >= m_rows.size())
        return;
    ListRow *row = m_rows[index];
    if (isRead(m_items[index])) {
        row->setIcon(u"notifications_none"_s, Brand::muted);
        row->setTitleRole(Brand::Type::listTitlePlain);
    } else {
        row->setIcon(u"notifications_active"_s, Brand::brandBlue);
        row->setTitleRole(Brand::Type::listTitle);
    }
}

void NotificationsPage::tap(qsizetype index)
{
    if (index >= m_items.size())
        return;
    const Record item = m_items[index];
    if (!isRead(item))
        detach(_read(QList<qint64>{i(item, "id"_L1)}));
    const QString link = s(item, "link"_L1);
    if (link.isEmpty())
        return;
    switch (openLink(link)) {
    case LinkOutcome::opened:
        break;
    case LinkOutcome::refused:
        toast(this, linkRefused);
        break;
    case LinkOutcome::failed:
        toast(this, browserFailed);
        break;
    }
}

} // namespace korvid
