#pragma once
// The two signed-out screens in front of the signed-in frame.
//
// SignInPage: e-mail and password, a link to the web site's password reset and a button that
// opens the registration page on top. CodePage: the 6-digit code of a second sign-in step, and
// a way back to another account. Neither screen navigates by itself after a success: the
// Session changes and the root switch (KorvidApp) shows what comes next.
//
// The root shows SignInPage as the root page of its own PageStack (screens/pages.h), so that the
// registration page can be pushed on top of it. The page that "Create an account" opens comes
// from the maker the SignInPage is made with; without one it opens a plain page with the
// stack's app bar (for tests of this screen alone).
//
// Object names (stable handles for tests): "sign-in-page", "email", "password",
// "password-visibility" (the eye action), "sign-in", "forgot-password", "go-sign-up",
// "notice-banner", "error-banner", "email-error"; "code-page", "code", "continue",
// "other-account", "error-banner".
#include "session.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace korvid {

namespace detail {
class Banner;
} // namespace detail

namespace signin {

// A text field with its label: the label rests inside the empty field and floats onto its top
// border while the field has focus or holds text. An optional error line sits below; while it
// shows, the border and the label turn red.
class TextField : public QWidget {
    Q_OBJECT
public:
    TextField(QString label, bool withErrorLine, QWidget *parent = nullptr);

    QLineEdit *edit() const { return m_edit; }
    QString label() const { return m_label; }
    bool floating() const;
    // An empty text hides the error line.
    void setError(const QString &message);
    QString error() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateLabel();

    QString m_label;
    QLineEdit *m_edit;
    QLabel *m_float;
    QLabel *m_errorLine = nullptr;
};

} // namespace signin

// Makes the page that "Create an account" opens on top of the sign-in screen. The page is
// pushed on the sign-in screen's PageStack without the stack's app bar: it carries its own way
// back and closes itself with PageStack::of(page)->pop() (or popToRoot()).
using SignUpPageMaker = std::function<QWidget *(Session &session, QWidget *parent)>;

class SignInPage : public QWidget {
    Q_OBJECT
public:
    static const QString title;
    static const QString subtitle;
    static const QString missingInput; // "Enter your email and password."

    explicit SignInPage(Session &session, SignUpPageMaker makeSignUp = {},
                        QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    bool showPassword() const { return m_showPassword; }
    const std::optional<QString> &error() const { return m_error; }
    const QMap<QString, QString> &fieldErrors() const { return m_fieldErrors; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> _submit();
    void _toggleShowPassword();
    void _openSignUp();
    void _forgotPassword();
    // Brings the banners, the error line and the button in line with the state.
    void refresh();

    Session &m_session;
    SignUpPageMaker m_makeSignUp;
    bool m_busy = false;
    bool m_showPassword = false;
    bool m_focusedOnce = false;
    std::optional<QString> m_error;
    QMap<QString, QString> m_fieldErrors;

    detail::Banner *m_noticeBanner;
    detail::Banner *m_errorBanner;
    signin::TextField *m_emailField;
    signin::TextField *m_passwordField;
    QLineEdit *m_email;
    QLineEdit *m_password;
    QAction *m_eye;
    QPushButton *m_signIn;
    QPushButton *m_forgot;
    QPushButton *m_signUp;
};

class CodePage : public QWidget {
    Q_OBJECT
public:
    static const QString title;
    static const QString subtitle;
    static constexpr int maxCodeLength = 7; // six digits and one space

    explicit CodePage(Session &session, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> _submit();
    void _useDifferentAccount();
    void refresh();

    Session &m_session;
    bool m_busy = false;
    bool m_leaving = false;
    bool m_focusedOnce = false;
    std::optional<QString> m_error;

    detail::Banner *m_errorBanner;
    QLineEdit *m_code;
    QPushButton *m_continue;
    QPushButton *m_otherAccount;
};

} // namespace korvid
