#pragma once
// Platform administration: the overview of the whole service (AdminOverviewPage), the review of
// school, organisation and educator registrations (ReviewListPage and the registration's
// ReviewPage), accounts (AccountsPage, AccountDetailPage) and the activity log (ActivityPage).
// The overview is the home page of an administrator; the lists are the pages of the entries
// "admin.institutions", "admin.professionals", "admin.users" and "admin.audit"
// (screens/pages.cpp). The pieces the pages share (typeLabel, ActivityTile, Pager, the search
// field, the documents folder) are in screens/admin/parts.h.
//
// Every page loads when it is first shown. A reply that arrives after a newer load of the same
// page was started is dropped, so a page always shows the answer to the last thing asked; a
// reply that arrives after the page has gone changes nothing.
//
// Object names (stable handles for tests and the gallery):
//   overview: "admin-overview", "overview-busy" (the small ring while loading), "range-" + key
//             (the period chips), "figure-" + key (one card per figure), "card-attendance",
//             "card-waiting", "card-suspended", "panel-signups", "panel-mix", "panel-features",
//             "feature-meter" (each meter row), "panel-queue", "queue-row" (property
//             "registrationId", "kind"), "queue-view-all", "panel-recent", "recent-view-all"
//   lists:    "review-list", "accounts-list", "activity-list" (the pages), "filter-card",
//             "tab-" + status key (review tabs), "type-filter", "status-filter" (drop-downs),
//             "search-field", "list-error" (the error panel), "list-spinner", "list-card",
//             "registration-row" (property "registrationId"), "account-row" (property
//             "accountId"), "activity-tile", "pager", "pager-text", "pager-previous",
//             "pager-next"
//   records:  "review-page", "account-page", "record-spinner", "record-error", "fact-row"
//             (property "label"; its "fact-value"), "panel-details", "panel-decision",
//             "decision-reason", "decide-" + choice key, "no-decisions", "panel-documents",
//             "document-row", "panel-history", "panel-roles", "role-row", "children-row",
//             "account-suspend", "account-reactivate", "suspended-card",
//             "figure-joined", "figure-last-sign-in", "figure-two-step", "figure-devices"
//   dialogs:  "reason-field" (the text field of the decision and suspend dialogs),
//             "dialog-cancel", "dialog-ok"
#include "api.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QTimer;
class QVBoxLayout;

namespace korvid {

class Session;

namespace admin {

// The mechanics the three administration lists share: the search field with its 400 ms pause,
// the page number, the last reply and the last error, the newest-load-wins rule, the results
// under the filters (error panel, progress ring, the card of rows, the pager) and pull-to-refresh.
class ListPage : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds searchDelay{400};

    qint64 page() const { return m_page; }
    QLineEdit *searchField() const { return m_search; }
    QTimer *searchTimer() const { return m_searchTimer; }
    // The whole last reply, and the message of the last failed load.
    const std::optional<Record> &data() const { return m_data; }
    const std::optional<QString> &error() const { return m_error; }

    // Fetches the current page for the current filters; the page's refresh and retry.
    QCoro::Task<> _load();

protected:
    ListPage(Session &session, QWidget *parent);

    // Builds the body: the header, then the filter card when given, then the results.
    void setUp(QWidget *header, QWidget *filterCard);
    // A filter changed: back to page 1 and load at once.
    void filterChanged();
    // The search field as the page shows it (made by the base, placed by the page).
    QLineEdit *makeSearchField(const QString &hint, int width);

    virtual QString path() const = 0;
    virtual Query query() const = 0;
    // The card of the rows of the reply's "data".
    virtual QWidget *card(const QList<Record> &rows) = 0;
    // Whether a load clears the previous error when it starts (the activity log keeps it until
    // the next reply).
    virtual bool clearsErrorOnLoad() const { return true; }
    // The reply changed (the review list's tab counts follow it).
    virtual void replyShown() {}
    // The trimmed search words ("" when none).
    QString searchWords() const;
    // Opens `page` on top with `title`; the list loads again when it closes.
    void openOnTop(QWidget *page, const QString &title);

    void showEvent(QShowEvent *event) override;

    Session &m_session;

private:
    void rebuild();

    QLineEdit *m_search = nullptr;
    QTimer *m_searchTimer;
    QVBoxLayout *m_results = nullptr;
    QPointer<QWidget> m_shown; // what the results area shows now
    qint64 m_page = 1;
    std::optional<Record> m_data;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    bool m_started = false;
};

// One record fetched when the page opens (a registration, an account), shown whole; an action
// on it may hand back the updated record, which is then shown without fetching again.
class RecordPage : public QWidget {
    Q_OBJECT
public:
    const std::optional<Record> &record() const { return m_record; }
    const std::optional<QString> &error() const { return m_error; }

    // Fetches the record; the retry of the error panel.
    QCoro::Task<> _get();

protected:
    RecordPage(Session &session, QWidget *parent);

    // The record's address; may throw (a bad id).
    virtual QString path() const = 0;
    // Reads every list of the record up front: throws on a record of the wrong shape, before
    // anything is shown.
    virtual void check(const Record &record) const = 0;
    virtual QWidget *build(const Record &record) = 0;
    // Shows `record` (an action's answer) in place of the one shown. False when its shape is
    // wrong: the page then keeps what it showed.
    bool present(const Record &record);
    // Runs an action on the record: POST `address` with `body`. Its answer is the updated
    // record, shown at once (without fetching again) after the notice `done`; a refusal shows
    // the service's message and changes nothing. Nothing is shown once the page has gone.
    QCoro::Task<> postAction(QString address, QJsonObject body, QString done);

    void showEvent(QShowEvent *event) override;

    Session &m_session;

private:
    void rebuild();

    QVBoxLayout *m_layout;
    QPointer<QWidget> m_shown;
    std::optional<Record> m_record;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    bool m_started = false;
};

} // namespace admin

// The home page of a platform administrator: the figures of the whole service for a chosen
// period, the sign-ups chart, the accounts mix, feature use, the registrations waiting for a
// decision and the latest activity. `go` is the frame's ShellState::go (a page key, no school).
class AdminOverviewPage : public QWidget {
    Q_OBJECT
public:
    using GoTo = std::function<void(const QString &key)>;
    static inline const QString firstRange = QStringLiteral("30d");

    AdminOverviewPage(Session &session, GoTo go, QWidget *parent = nullptr);

    QString range() const { return m_range; }
    const std::optional<Record> &data() const { return m_data; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }

    // Fetches the overview for the selected period; the refresh and the retry.
    QCoro::Task<> _load();
    // Chooses a period (as a click on its chip does) and loads it.
    void selectRange(const QString &key);

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct View;
    void rebuild();
    QWidget *build(const View &view);
    void openRegistration(const QString &kind, qint64 id);

    Session &m_session;
    GoTo m_go;
    QString m_range = firstRange;
    std::optional<Record> m_data;
    std::shared_ptr<const View> m_view; // m_data read once, in the order of the reply
    std::optional<QString> m_error;
    bool m_busy = false; // the newest load is under way
    quint64 m_generation = 0;
    bool m_started = false;
    QVBoxLayout *m_layout;
    QPointer<QWidget> m_shown;
};

// The registrations of one kind ("institutions" or "professionals"): status tabs with counts,
// the type filter (institutions only), search and paging. A row opens the registration on top;
// the list loads again when it closes.
class ReviewListPage : public admin::ListPage {
    Q_OBJECT
public:
    ReviewListPage(Session &session, QString kind, QWidget *parent = nullptr);

    QString kind() const { return m_kind; }
    QString status() const { return m_status; }
    QString type() const { return m_type; }
    void selectStatus(const QString &key);
    void selectType(const QString &type);

    // The tab label: the status label, two spaces and the count.
    static QString tabLabel(const QString &label, const QString &count);
    // The count of a tab from "meta"."counts": the value as sent ("0" when absent); for "all"
    // the sum of the integer values.
    static QString tabCount(const Record &counts, const QString &key);

protected:
    QString path() const override;
    Query query() const override;
    QWidget *card(const QList<Record> &rows) override;
    void replyShown() override;

private:
    void rebuildTabs();
    bool institutions() const;

    QString m_kind;
    QString m_status = QStringLiteral("pending");
    QString m_type;
    QList<QWidget *> m_tabs;
};

// One registration: its facts, the decision panel, its documents and its history. Opened on
// top with the app bar appBarTitle(kind).
class ReviewPage : public admin::RecordPage {
    Q_OBJECT
public:
    ReviewPage(Session &session, QString kind, qint64 id, QWidget *parent = nullptr);

    static QString appBarTitle(const QString &kind);

    // Runs one decision: the dialog, then the request.
    QCoro::Task<> _decide(QString choice, Record record);
    // Saves one document into the private documents folder and opens it when that is safe.
    QCoro::Task<> _openDoc(Record document);

protected:
    QString path() const override;
    void check(const Record &record) const override;
    QWidget *build(const Record &record) override;

private:
    bool institutions() const;

    QString m_kind;
    qint64 m_id;
};

// Every account of the service, by name or e-mail, kind and status, page by page. A row opens
// the account on top; the list loads again when it closes.
class AccountsPage : public admin::ListPage {
    Q_OBJECT
public:
    explicit AccountsPage(Session &session, QWidget *parent = nullptr);

    QString type() const { return m_type; }
    QString status() const { return m_status; }
    void selectType(const QString &type);
    void selectStatus(const QString &status);

protected:
    QString path() const override;
    Query query() const override;
    QWidget *card(const QList<Record> &rows) override;

private:
    QString m_type;
    QString m_status;
};

// One account: its facts, roles and history; suspend or reactivate where the service allows.
// Opened on top with the app bar appBarTitle.
class AccountDetailPage : public admin::RecordPage {
    Q_OBJECT
public:
    static inline const QString appBarTitle = QStringLiteral("Account");

    AccountDetailPage(Session &session, qint64 id, QWidget *parent = nullptr);

    // "suspend" (the reason dialog) or "reactivate" (a confirmation), then the request.
    QCoro::Task<> _status(Record record, QString action);

protected:
    QString path() const override;
    void check(const Record &record) const override;
    QWidget *build(const Record &record) override;

private:
    qint64 m_id;
};

// The service's audit log, newest first, searchable and paged. An error stays on screen until
// the next reply.
class ActivityPage : public admin::ListPage {
    Q_OBJECT
public:
    explicit ActivityPage(Session &session, QWidget *parent = nullptr);

protected:
    QString path() const override;
    Query query() const override;
    QWidget *card(const QList<Record> &rows) override;
    bool clearsErrorOnLoad() const override { return false; }
};

} // namespace korvid
