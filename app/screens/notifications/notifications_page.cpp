// NotificationsPage: the alerts, page by page.
#include "screens/notifications.h"

#include "async.h"
#include "brand.h"
#include "screens/notifications/alert_list.h"
#include "session.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/format.h"
#include "ui/links.h"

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

constexpr int buttonIconSize = 18;
constexpr int emptyPadding = 16; // as a section's empty text

QPushButton *outlinedButton(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(name);
    button->setProperty("kind", u"outlined"_s);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    return button;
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
    // Whole numbers only, and only those a double holds exactly.
    if (!std::isfinite(value) || value != std::trunc(value) || std::abs(value) > 9.0e15)
        return std::nullopt;
    return next.toInteger(qint64(value));
}

QString alertSubtitle(const Record &alert)
{
    QStringList lines;
    const QString body = s(alert, "body"_L1).simplified();
    const QString time = when(s(alert, "created_at"_L1));
    if (!body.isEmpty())
        lines << body;
    if (!time.isEmpty())
        lines << time;
    return lines.join(u'\n');
}

NotificationsPage::NotificationsPage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_model(new notifications::AlertModel(this))
{
    setObjectName(u"notifications-page"_s);

    m_markAll = outlinedButton(u"Mark all as read"_s, u"alerts-mark-all"_s);
    m_markAll->setIcon(Brand::icon(u"done_all"_s, Brand::navy));
    m_markAll->setIconSize(QSize(buttonIconSize, buttonIconSize));
    connect(m_markAll, &QPushButton::clicked, this, [this] { detach(_read()); });
    auto *title =
        new PageTitle(u"Alerts"_s, u"Messages from your schools and KORVID."_s, m_markAll);

    auto *rows = new QWidget;
    auto *rowsColumn = new QVBoxLayout(rows);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(0);
    m_list = new notifications::AlertList(m_model);
    connect(m_list, &notifications::AlertList::opened, this, &NotificationsPage::tap);
    rowsColumn->addWidget(m_list);
    m_empty = textLabel(u"Loading..."_s, Brand::Type::body, Brand::muted);
    m_empty->setObjectName(u"section-empty"_s);
    m_empty->setContentsMargins(emptyPadding, emptyPadding, emptyPadding, emptyPadding);
    rowsColumn->addWidget(m_empty);
    auto *section = new Section(u"All alerts"_s, {rows});
    section->setObjectName(u"alerts-section"_s);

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
    m_body = new PageBody({title, section, m_olderRow}, refresh, maxWidth);

    m_pages = new QStackedLayout(this);
    m_pages->addWidget(m_body);
    rebuild();
}

NotificationsPage::~NotificationsPage() = default;

const QList<Record> &NotificationsPage::items() const
{
    return m_model->items();
}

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
        const QString path = u"/notifications"_s;
        const QJsonObject answer = co_await api.getFull(path, query);
        if (!self || generation != m_generation)
            co_return;
        const QList<Record> records = asList(answer.value("data"_L1));
        m_nextBefore = nextCursor(answer);
        if (reset)
            m_model->reset(records);
        else
            m_model->append(records);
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
        const QString path = u"/notifications/read"_s;
        const QJsonValue reply = co_await session.api().post(path, body);
        const Record data = asMap(reply);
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
    m_model->markRead(
        [&ids](const Record &item) { return !ids || ids->contains(i(item, "id"_L1)); });
    rebuild();
}

void NotificationsPage::rebuild()
{
    if (m_error && m_model->items().isEmpty()) {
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
        m_errorPanel->deleteLater(); // its "Try again" may be what runs this
        m_errorPanel = nullptr;
    }

    const QList<Record> &items = m_model->items();
    const bool unread = std::any_of(items.cbegin(), items.cend(),
                                    [](const Record &item) { return !b(item, "read"_L1); });
    m_markAll->setVisible(unread);

    m_list->setVisible(!items.isEmpty());
    m_empty->setVisible(items.isEmpty());
    m_empty->setText(m_loading ? u"Loading..."_s : u"No alerts yet."_s);

    m_olderRow->setVisible(m_nextBefore.has_value());
    m_older->setText(m_loading ? u"Loading..."_s : u"Show older alerts"_s);
    m_older->setEnabled(!m_loading);
}

void NotificationsPage::tap(int row)
{
    if (row < 0 || row >= m_model->items().size())
        return;
    const Record item = m_model->items()[row];
    if (!b(item, "read"_L1))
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
