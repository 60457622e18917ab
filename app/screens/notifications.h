#pragma once
// The "Alerts" page (NotificationsPage, the "notifications" entry and the bell of the top bar):
// the user's alerts newest first, older ones page by page, marking read one by one or all at
// once, and opening an alert's link in the browser. The unread count of the bell and the
// sidebar lives in the Session; this page sets it to what the service answers.
//
// Long histories stay quick: the rows of each loaded page are laid out in a block of their own,
// so appending a page lays out that page's rows only, however many are above it; marking one
// alert read restyles its row alone.
//
// Links open through openLink (ui/links.h): an http or https address as it is, a path on the
// service's web site joined onto the service's origin, nothing else.
//
// Object names (stable handles for tests and the gallery):
//   "notifications-page", "alerts-mark-all" (the title's button), "alerts-section",
//   "alert-row" (each row, property "notificationId"), "alert-link" (a row's link icon),
//   "alerts-older" (the "Show older alerts" button), "alerts-error" (the error panel)
#include "api.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QPushButton;
class QStackedLayout;
class QVBoxLayout;

namespace korvid {

class ErrorPanel;
class ListRow;
class PageBody;
class Session;

// The cursor of the next older page: the answer's "meta" "next_before" when it is an integer
// (not a text, not null, not a fraction); std::nullopt otherwise.
std::optional<qint64> nextCursor(const QJsonObject &answer);

class NotificationsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 980;
    // Texts of the notices when a link is not opened.
    static inline const QString linkRefused = QStringLiteral("This link cannot be opened.");
    static inline const QString browserFailed = QStringLiteral("Could not open your web browser.");

    explicit NotificationsPage(Session &session, QWidget *parent = nullptr);
    ~NotificationsPage() override;

    const QList<Record> &items() const { return m_items; }
    std::optional<qint64> nextBefore() const { return m_nextBefore; }
    bool loading() const { return m_loading; }
    std::optional<QString> error() const { return m_error; }

    // Loads the newest page (reset: the list starts again with it once it has arrived) or the
    // next older one (appended; nothing happens without a cursor). A load started later wins:
    // the answer of one it superseded is dropped.
    QCoro::Task<> _load(bool reset = false);
    // Marks the alerts `ids` read, or all of them without ids.
    QCoro::Task<> _read(std::optional<QList<qint64>> ids = std::nullopt);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void take(const QJsonObject &answer, bool reset);
    void rebuild();
    void rebuildList();
    void appendRows(qsizetype from);
    void restyle(qsizetype index);
    void tap(qsizetype index);

    Session &m_session;
    QList<Record> m_items;
    std::optional<qint64> m_nextBefore;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_started = false;
    quint64 m_generation = 0;

    QStackedLayout *m_pages;
    PageBody *m_body;
    QPushButton *m_markAll;
    QVBoxLayout *m_sectionHolder;
    QPointer<QWidget> m_section;
    QPointer<QWidget> m_blocks; // the blocks of rows inside the section's card
    QList<ListRow *> m_rows;    // one per item, owned by the blocks
    QWidget *m_olderRow;
    QPushButton *m_older;
    QPointer<ErrorPanel> m_errorPanel;
};

} // namespace korvid
