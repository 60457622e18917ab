#pragma once
// The "Alerts" page (NotificationsPage, the "notifications" entry and the bell of the top bar):
// the user's alerts newest first, older ones page by page, marking read one by one or all at
// once, and opening an alert's link in the browser. The unread count of the bell and the
// sidebar lives in the Session; this page sets it to what the service answers.
//
// Long histories stay quick: the list is a model and a view (screens/notifications/
// alert_list.h) whose rows are painted, not made of widgets, so appending a page of alerts
// adds rows to the model, and marking one alert read repaints its row alone.
//
// Links open through openLink (ui/links.h): an http or https address as it is, a path on the
// service's web site joined onto the service's origin, nothing else.
//
// Object names (stable handles for tests and the gallery):
//   "notifications-page", "alerts-mark-all" (the title's button), "alerts-section",
//   "alerts-list" (the list: a QListView, one row per loaded alert, its model's roles below),
//   "alerts-older" (the "Show older alerts" button), "alerts-error" (the error panel)
#include "api.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace korvid {

class ErrorPanel;
class PageBody;
class Session;

namespace notifications {
class AlertList;
class AlertModel;
} // namespace notifications

// Roles of the alerts list's model, besides Qt::DisplayRole (the title), Qt::FontRole (the
// title's type: weight 600 while unread, 400 once read) and Qt::AccessibleTextRole.
enum AlertRole {
    alertSubtitleRole = Qt::UserRole + 1, // alertSubtitle of the record
    alertLinkRole,                        // "link", "" when none
    alertIdRole,                          // "id"
    alertReadRole,                        // "read" is JSON true
    alertHasBodyRole,                     // "body" is not empty: the row is three lines tall
};

// The cursor of the next older page: the answer's "meta" "next_before" when it is an integer
// (not a text, not null, not a fraction); std::nullopt otherwise.
std::optional<qint64> nextCursor(const QJsonObject &answer);

// An alert's subtitle: its "body" and the time it was made (as `when` writes it), each on a
// line of its own, leaving out the empty ones. The row has one line for the body: line breaks
// and runs of white space in it read as one space (the line is elided where it is too long).
QString alertSubtitle(const Record &alert);

class NotificationsPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 980;
    // Texts of the notices when a link is not opened.
    static inline const QString linkRefused = QStringLiteral("This link cannot be opened.");
    static inline const QString browserFailed = QStringLiteral("Could not open your web browser.");

    explicit NotificationsPage(Session &session, QWidget *parent = nullptr);
    ~NotificationsPage() override;

    const QList<Record> &items() const;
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
    void rebuild();
    void tap(int row);

    Session &m_session;
    std::optional<qint64> m_nextBefore;
    bool m_loading = true;
    std::optional<QString> m_error;
    bool m_started = false;
    quint64 m_generation = 0;

    notifications::AlertModel *m_model;
    QStackedLayout *m_pages;
    PageBody *m_body;
    QPushButton *m_markAll;
    notifications::AlertList *m_list;
    QLabel *m_empty;
    QWidget *m_olderRow;
    QPushButton *m_older;
    QPointer<ErrorPanel> m_errorPanel;
};

} // namespace korvid
