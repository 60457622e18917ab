#pragma once
// Every user's own page (AccountPage, the "account" entry): the schools and roles, a guardian's
// children's profiles on this PC, the devices signed in (each can be signed out from here),
// links to the web site and support, the about line and signing out of this PC. Also one
// school-fee invoice of a child (InvoicePage, opened from a child's page), and the children's
// profiles on this PC with the way into one (Profiles, openChildProfile), which the children's
// page uses too.
//
// Object names (stable handles for tests and the gallery):
//   account:  "account-page", "account-schools", "account-devices", "account-more" (sections),
//             "school-row", "school-status" (its pill), "device-row" (property "sessionId"),
//             "device-this-pc" (the pill), "device-sign-out" (a row's button),
//             "more-web", "more-help", "more-about" (the rows), "sign-out"
//   profiles: "profiles" (the section, absent while there are none), "profile-row",
//             "open-profile" (each row's button; also on the children's rows)
//   invoice:  "invoice-page", "invoice-status" (the pill), "invoice-lines", "invoice-line",
//             "invoice-total", "invoice-paid", "invoice-balance", "invoice-payments",
//             "payment-row" (property "reversed"), "invoice-note"
#include "api.h"
#include "ui/pill.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;

namespace korvid {

class Loader;
class Session;

// The tone of an invoice's "status": paid good, partial info, overdue bad, anything else warn.
PillTone invoiceTone(const QString &status);

// A money object's formatted "text" ("" when the object or the member is absent).
QString moneyText(const Record &record, QLatin1StringView key);

// Opens a child's profile on this PC: asks for the child's PIN (digits), then switches the whole
// program into the profile (Session::openChild). Nothing is sent when the dialog is cancelled
// or the PIN is empty; a refusal (a wrong PIN, a profile not available) is a notice over
// `context` while it still exists, and the guardian stays signed in. `record` is a child or a
// profile record ("id", "name").
QCoro::Task<> openChildProfile(QWidget *context, Session &session, Record record);

// The outlined "Open profile" button of a child's or a profile's row (object name
// "open-profile"): runs openChildProfile with `record` over `context`. While any profile
// switch runs it is disabled, and the one pressed reads "Opening...".
QPushButton *openProfileButton(QWidget *context, Session &session, const Record &record);

// The section "Children's profiles on this PC", loaded once when first shown: a row per
// profile with "Open profile". It takes no room when there are none; while it loads a spinner
// stands in its place, and a failed load shows the error panel with "Try again".
class Profiles : public QWidget {
    Q_OBJECT
public:
    explicit Profiles(Session &session, QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }

private:
    Loader *m_loader;
};

class AccountPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 760;

    explicit AccountPage(Session &session, QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }
    // Asks, then signs the device of sign-in `sessionId` out and reloads the list.
    QCoro::Task<> _revoke(qint64 sessionId, QString deviceName);

private:
    QWidget *build(const QList<Record> &devices);
    QCoro::Task<> reload();
    QCoro::Task<> _signOut();

    Session &m_session;
    Record m_user; // the signed-in user's record as the page was made
    Loader *m_loader;
    QPointer<Profiles> m_profiles; // loads once per page, kept across reloads
};

class InvoicePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 720;
    static inline const QString appBarTitle = QStringLiteral("Invoice");

    InvoicePage(Session &session, qint64 childId, qint64 invoiceId, QWidget *parent = nullptr);

    Loader *loader() const { return m_loader; }

private:
    Loader *m_loader;
};

} // namespace korvid
