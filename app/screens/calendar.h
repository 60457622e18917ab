#pragma once
// The school calendar month by month (CalendarPage, the "calendar" entry) and one missed class
// with the form that explains it (AbsencePage, opened on top by the home page and a child's
// page with the absence's id).
//
// Object names (stable handles for tests and the gallery):
//   calendar: "calendar-page", "calendar-previous", "calendar-today", "calendar-next",
//             "calendar-day" (each day's section, property "date"), "calendar-empty" (the
//             "This month" section), "calendar-event" (each row)
//   absence:  "absence-page", "absence-status", "absence-form" (the reason section),
//             "absence-errors", "absence-reason" (each radio row, property "reasonKey"),
//             "absence-note", "absence-note-error", "absence-send", "absence-closed"
#include "api.h"
#include "json_order.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <utility>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace korvid {

class ListRow;
class Loader;
class PageBody;
class Session;

// The colour bar of an event's "cat": live red, exam and test purple, assignment blue, holiday
// green, term dark navy, anything else orange.
QRgb catColour(const QString &cat);

// "2025-03-07": the year as a plain number, then the month and the day with two digits.
QString ymd(QDate date);

// The events grouped by "date" (the server's order kept inside a day), the days in ascending
// order of their date text; an event without a date is grouped under "", which comes first.
QList<std::pair<QString, QList<Record>>> eventsByDay(const QList<Record> &events);

// The subtitle of an event: "label", the time ("09:00–10:30", or the start alone), "until " and
// the last day when it differs from the date, and "class", joined with " · "; then "desc" on a
// line of its own.
QString eventSubtitle(const Record &event);

// The heading of a day's section: the date as "Fri 7 Mar" (with the year when not this year),
// followed by two spaces and "(today)" for today; "" for the empty date.
QString dayHeading(const QString &date);

// The events of one month of the selected school, grouped by day. Previous, Today and Next
// switch the month; each month is loaded by a Loader of its own, so a month that is still
// loading when another is chosen is never shown. Pulling the page down reloads the month.
class CalendarPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 980;

    CalendarPage(Session &session, QString schoolSlug, QWidget *parent = nullptr);

    // The first day of the month shown.
    QDate month() const { return m_month; }
    // Shows the month that `day` lies in (loading it).
    void showMonth(QDate day);
    void previousMonth();
    void nextMonth();
    void thisMonth();

    Loader *loader() const { return m_loader; }

private:
    QWidget *build(const QList<Record> &events) const;

    Session &m_session;
    QString m_schoolSlug;
    QDate m_month;
    PageBody *m_body;
    QLabel *m_title;
    QPointer<Loader> m_loader;
};

// Opens AbsencePage for `absenceId` on top of the page that holds `from`; when it closes,
// `reloadOnClose` (the list the missed class came from) loads again, so an explained class
// leaves it.
void openAbsencePage(QWidget *from, Session &session, qint64 absenceId, Loader *reloadOnClose);

// One missed class: its status and, while a reason may still be given, the school's reasons
// (in the service's order) as radio rows, a note and "Send reason". A refused reason keeps the
// page with the service's messages and everything chosen and typed; a sent one shows a notice
// and closes the page (the page below learns it through PageStack::push's onClosed).
class AbsencePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 680;
    static inline const QString appBarTitle = QStringLiteral("Missed class");

    AbsencePage(Session &session, qint64 absenceId, QWidget *parent = nullptr);
    ~AbsencePage() override;

    Loader *loader() const { return m_loader; }
    bool busy() const { return m_busy; }
    const FieldMessages &fieldErrors() const { return m_fieldErrors; }
    // The reason chosen on this page, if any.
    std::optional<QString> reason() const { return m_reason; }
    // The key "Send reason" sends: the one chosen here, else the one the record already has.
    std::optional<QString> reasonToSend() const;

    QCoro::Task<> _send(QString key);

private:
    QWidget *build(const OrderedReply &reply);
    void choose(const QString &key);
    void rebuild();

    Session &m_session;
    qint64 m_absenceId;
    Loader *m_loader;

    Record m_record;
    std::optional<QString> m_reason;
    bool m_busy = false;
    FieldMessages m_fieldErrors;

    QPointer<QLabel> m_errors;
    QList<QPointer<ListRow>> m_reasonRows;
    QPointer<QPlainTextEdit> m_note;
    QPointer<QLabel> m_noteError;
    QPointer<QPushButton> m_send;
};

} // namespace korvid
