/*
 * The sign-in screens: one page for email and password and one for the two-step code, both laid
 * out in an AuthFrame of at most formMaxWidth pixels. SignInPage keeps the last attempt's outcome
 * (m_error, m_fieldErrors, m_busy), and refresh() redraws the banners, the email field's error and
 * the main button from it; refresh() also runs on every Session::changed. CodePage sends the typed
 * code through Session::verify and can sign out instead. Neither page moves on by itself after
 * success: the session changes and the root picks the next screen. Each submit is a coroutine that
 * checks a QPointer after its await, because the page may be gone by then.
 */
#include "screens/sign_in.h"

#include "brand.h"
#include "platform.h"
#include "settings.h"
#include "ui/auth_frame.h"
#include "ui/blocks.h"
#include "ui/keyboard.h"
#include "ui/navigation.h"
#include "ui/theme.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QUrl>
#include <QVBoxLayout>
#include <exception>

namespace korvid {

namespace {

// Sizes of the two forms, in logical pixels.
constexpr int formMaxWidth = 420;
constexpr qreal codeLetterSpacing = 6;
constexpr int codeFieldHeight = 64;
constexpr int titleGap = 6;   // between a title and its subtitle
constexpr int introGap = 28;  // between the subtitle and what follows
constexpr int bannerGap = 16; // below a banner
constexpr int fieldGap = 18;  // between two fields
constexpr int buttonGap = 24; // between the last field and the main button
constexpr int buttonHeight = 48;
constexpr int fieldHeight = 48;
constexpr int linkGap = 6; // between the main button and the link below it
constexpr int separatorGap = 22;
constexpr int separatorLabelGap = 12;
constexpr int floatLift = 8;    // the field's top border sits this far below the field's top
constexpr int labelInsetX = 8;  // where the floating label starts, from the field's left edge
constexpr int errorLineGap = 5; // between a field and its error line
constexpr int errorLineIndent = 12;

// Added to the password edit's style sheet in the SignInPage constructor, after the rules it
// already has, so the echo character is set without dropping the error border rules.
const QString passwordStyle = QStringLiteral("QLineEdit { lineedit-password-character: 8226; }");

// The object name lets tests and style sheets find the label with findChild or a name selector.
QLabel *namedLabel(const QString &text, Brand::Type role, QRgb color, const char *name)
{
    QLabel *label = textLabel(text, role, color);
    label->setObjectName(QLatin1String(name));
    return label;
}

// With autoDefault off the button never becomes a default button that Return would press. Return
// is handled by the returnPressed connections in each page instead.
QPushButton *button(const QString &text, const char *kind, const char *name)
{
    auto *b = new QPushButton(text);
    b->setObjectName(QLatin1String(name));
    b->setProperty("kind", QLatin1String(kind));
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    return b;
}

// `widget` with `gap` pixels of space below it; hiding the returned box hides both.
QWidget *withGapBelow(QWidget *widget, int gap)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, gap);
    v->setSpacing(0);
    v->addWidget(widget);
    return box;
}

// Shows or hides a banner together with the space below it.
void setBannerShown(detail::Banner *banner, bool shown)
{
    // A banner placed through withGapBelow has that box as its parent, so hiding the box also
    // removes the bannerGap below it. A banner with no parent is hidden on its own.
    QWidget *box = banner->parentWidget();
    (box ? box : banner)->setVisible(shown);
}

QFrame *rule()
{
    // With no frame and a 1-pixel fixed height, only the auto-filled Window colour shows, which
    // gives a divider-coloured line.
    auto *line = new QFrame;
    line->setFrameShape(QFrame::NoFrame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, Brand::color(Brand::divider));
    line->setPalette(pal);
    return line;
}

// A thin rule with a short text in its middle.
QWidget *separator(const QString &text)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("separator"));
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(separatorLabelGap);
    auto *label = namedLabel(text, Brand::Type::listSubtitle, Brand::muted, "separator-text");
    label->setWordWrap(false);
    // Both rules have stretch 1 and the label has stretch 0, so the rules share the spare width
    // equally and the text stays centred.
    h->addWidget(rule(), 1, Qt::AlignVCenter);
    h->addWidget(label, 0, Qt::AlignVCenter);
    h->addWidget(rule(), 1, Qt::AlignVCenter);
    return row;
}

// What "Create an account" opens while the registration unit has not installed its page.
QWidget *plainPage()
{
    // Auto-fill paints the page background, so the pushed page shows as an empty page rather than
    // letting what lies beneath show through.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("sign-up-plain"));
    page->setAutoFillBackground(true);
    QPalette pal = page->palette();
    pal.setColor(QPalette::Window, Brand::color(Brand::pageBackground));
    page->setPalette(pal);
    return page;
}

// The code field. A centred line edit drops its placeholder while it has focus (the cursor
// sits where the text starts); this one keeps showing "000000" until something is typed.
class CodeField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    // The base class paints first; when the field is empty and unfocused it has already drawn the
    // placeholder. Only the empty, focused case with a placeholder set is drawn here, centred in
    // the contents rectangle in the placeholder colour.
    void paintEvent(QPaintEvent *event) override
    {
        QLineEdit::paintEvent(event);
        if (!text().isEmpty() || !hasFocus() || placeholderText().isEmpty())
            return;
        QStyleOptionFrame option;
        initStyleOption(&option);
        const QRect box = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
        QPainter p(this);
        p.setFont(font());
        p.setPen(palette().color(QPalette::PlaceholderText));
        p.drawText(box, Qt::AlignCenter, placeholderText());
    }
};

// Gives the page a zero-margin layout whose only widget is an AuthFrame holding the children.
QWidget *frameOf(QWidget *page, QList<QWidget *> children)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *frame = new AuthFrame(std::move(children), formMaxWidth, nullptr, page);
    layout->addWidget(frame);
    return frame;
}

} // namespace

// ---- TextField --------------------------------------------------------------------------

namespace signin {

// The floating label is a child of the TextField, not of the edit, so it can sit over the edit's
// top border. The top margin of floatLift leaves room for the half of the label above that border.
TextField::TextField(QString label, bool withErrorLine, QWidget *parent)
    : QWidget(parent)
    , m_label(std::move(label))
    , m_edit(new QLineEdit(this))
    , m_float(textLabel(m_label, Brand::Type::fieldLabel, Brand::muted, this, Wrap::No))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, floatLift, 0, 0);
    column->setSpacing(errorLineGap);
    m_edit->setFixedHeight(fieldHeight);
    column->addWidget(m_edit);
    m_edit->setAccessibleName(m_label);
    // textChanged does not cover focus changes, so the filter calls updateLabel on FocusIn and
    // FocusOut to raise or lower the label.
    m_edit->installEventFilter(this);
    setFocusProxy(m_edit);
    // A field in error keeps the shape of the theme's field, in red (the field's own rules: the
    // theme's rules of the field win over a container's).
    m_edit->setStyleSheet(
        QStringLiteral("QLineEdit[error=\"true\"] { border: 1px solid %1; }"
                       "QLineEdit[error=\"true\"]:focus { border: 2px solid %1; }")
            .arg(Brand::css(Brand::error)));

    m_float->setObjectName(QStringLiteral("field-label"));
    // Clicks on the floating label pass through to the edit underneath.
    m_float->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_float->hide();

    if (withErrorLine) {
        m_errorLine = textLabel({}, Brand::Type::note, Brand::error, this);
        m_errorLine->setObjectName(QStringLiteral("field-error"));
        m_errorLine->setStyleSheet(QStringLiteral("color: %1; margin-left: %2px;")
                                       .arg(Brand::css(Brand::error))
                                       .arg(errorLineIndent));
        m_errorLine->hide();
        column->addWidget(m_errorLine);
    }
    connect(m_edit, &QLineEdit::textChanged, this, &TextField::updateLabel);
    updateLabel();
}

// The label rises while the edit has focus or holds text. It rests as the placeholder only when
// the edit is both empty and unfocused.
bool TextField::floating() const
{
    return m_edit->hasFocus() || !m_edit->text().isEmpty();
}

// Reads the message back from the edit's properties, so it is empty whenever the "error" flag is
// false, whatever errorText holds.
QString TextField::error() const
{
    return m_edit->property("error").toBool() ? m_edit->property("errorText").toString()
                                              : QString();
}

// An empty message clears the error. The edit is unpolished and repolished only when the flag
// actually flips, because style sheets re-evaluate the [error="true"] selectors only on a
// repolish.
void TextField::setError(const QString &message)
{
    const bool inError = !message.isEmpty();
    if (m_errorLine) {
        m_errorLine->setText(message);
        m_errorLine->setVisible(inError);
    }
    m_edit->setProperty("errorText", message);
    if (m_edit->property("error").toBool() != inError) {
        m_edit->setProperty("error", inError);
        m_edit->style()->unpolish(m_edit);
        m_edit->style()->polish(m_edit);
        m_edit->update();
    }
    // Recolours a floating label: red while in error, back to blue or grey once the error is
    // cleared.
    updateLabel();
}

bool TextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        updateLabel();
    return QWidget::eventFilter(watched, event);
}

// A resize can move the edit inside the column, so the floating label is placed again.
void TextField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateLabel();
}

// Example: focusing an empty field clears the placeholder and shows the label in blue at x = 8.
// The edit's top is at floatLift = 8, so a 16-pixel label goes to y = 8 - 8 = 0 and its middle
// lies on the border.
void TextField::updateLabel()
{
    const bool up = floating();
    // Resting, the label is the empty field's placeholder; floating, it sits on the border.
    m_edit->setPlaceholderText(up ? QString() : m_label);
    if (!up) {
        m_float->hide();
        return;
    }
    // An error outranks focus, so a focused field in error keeps a red label.
    const QRgb color = !error().isEmpty()   ? Brand::error
                       : m_edit->hasFocus() ? Brand::brandBlue
                                            : Brand::muted;
    m_float->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; padding: 0 4px; }")
                               .arg(Brand::css(color), Brand::css(Brand::surface)));
    m_float->adjustSize();
    m_float->move(labelInsetX, m_edit->y() - m_float->height() / 2);
    m_float->show();
    m_float->raise();
}

} // namespace signin

// ---- SignInPage -------------------------------------------------------------------------

const QString SignInPage::title = QStringLiteral("Sign in to KORVID");
const QString SignInPage::subtitle =
    QStringLiteral("Welcome back. Use your KORVID email and password.");
const QString SignInPage::missingInput = QStringLiteral("Enter your email and password.");

// m_email and m_password are the QLineEdits inside the two TextFields, so the page reads, fills
// and focuses the edits directly. Only the email field gets an error line.
SignInPage::SignInPage(Session &session, SignUpPageMaker makeSignUp, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_makeSignUp(std::move(makeSignUp))
    , m_noticeBanner(new detail::Banner(QString(), PillTone::info))
    , m_errorBanner(new detail::Banner(QString(), PillTone::bad))
    , m_emailField(new signin::TextField(QStringLiteral("Email"), true))
    , m_passwordField(new signin::TextField(QStringLiteral("Password"), false))
    , m_email(m_emailField->edit())
    , m_password(m_passwordField->edit())
    , m_signIn(button(QStringLiteral("Sign in"), "filled", "sign-in"))
    , m_forgot(button(QStringLiteral("Forgot password?"), "text", "forgot-password"))
    , m_signUp(button(QStringLiteral("Create an account"), "outlined", "go-sign-up"))
{
    setObjectName(QStringLiteral("sign-in-page"));
    m_noticeBanner->setObjectName(QStringLiteral("notice-banner"));
    m_errorBanner->setObjectName(QStringLiteral("error-banner"));

    m_email->setObjectName(QStringLiteral("email"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                 Qt::ImhNoPredictiveText);
    // Renames the email field's error line so it can be told apart by name. findChild cannot
    // return null here because this field was made with withErrorLine true.
    m_emailField->findChild<QLabel *>(QStringLiteral("field-error"))
        ->setObjectName(QStringLiteral("email-error"));

    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    // passwordStyle is added to what ownRules returns for the edit's current sheet, which holds
    // the error rules that TextField set.
    m_password->setStyleSheet(ownRules(m_password->styleSheet()) + passwordStyle);
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                    Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_eye = m_password->addAction(Brand::icon(QStringLiteral("visibility"), Brand::muted),
                                  QLineEdit::TrailingPosition);
    m_eye->setObjectName(QStringLiteral("password-visibility"));
    setPlainToolTip(m_eye, QStringLiteral("Show password"));

    // The "Forgot password?" text button keeps its natural height; only the two full-width buttons
    // get buttonHeight.
    for (QPushButton *b : {m_signIn, m_signUp})
        b->setFixedHeight(buttonHeight);

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("sign-in-form"));
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(namedLabel(title, Brand::Type::authTitle, Brand::navy, "title"));
    v->addSpacing(titleGap);
    v->addWidget(namedLabel(subtitle, Brand::Type::body, Brand::muted, "subtitle"));
    v->addSpacing(introGap);
    v->addWidget(withGapBelow(m_noticeBanner, bannerGap));
    v->addWidget(withGapBelow(m_errorBanner, bannerGap));
    v->addWidget(m_emailField);
    v->addSpacing(fieldGap);
    v->addWidget(m_passwordField);
    v->addSpacing(buttonGap);
    v->addWidget(m_signIn);
    v->addSpacing(linkGap);
    v->addWidget(m_forgot, 0, Qt::AlignRight);
    v->addSpacing(separatorGap);
    v->addWidget(separator(QStringLiteral("New to KORVID?")));
    v->addSpacing(separatorGap);
    v->addWidget(m_signUp);
    // A service other than the built-in one (set for development) says so, so that an edited
    // shortcut cannot pass a look-alike service off as the real one.
    const QString origin = session.api().serverOrigin();
    if (origin != settings::builtInOrigin()) {
        v->addSpacing(separatorGap);
        QLabel *connected =
            namedLabel(QStringLiteral("Connected to ") + origin + QStringLiteral(" (development)"),
                       Brand::Type::caption, Brand::muted, "development-origin");
        connected->setAlignment(Qt::AlignHCenter);
        v->addWidget(connected);
    }
    frameOf(this, {form});

    // Tab follows the order on screen; the eye is a stop of its own after the password.
    QAbstractButton *eye = reachableFieldAction(m_eye);
    setTabOrder(m_email, m_password);
    setTabOrder(m_password, eye);
    setTabOrder(eye, m_signIn);
    setTabOrder(m_signIn, m_forgot);
    setTabOrder(m_forgot, m_signUp);
    // Focusing the page as a whole puts the cursor in the email field.
    setFocusProxy(m_email);

    // Return in the email field only moves on to the password; submitting starts from the password
    // field or the button.
    connect(m_email, &QLineEdit::returnPressed, this, [this] { m_password->setFocus(); });
    connect(m_password, &QLineEdit::returnPressed, this, [this] { _submit(); });
    connect(m_signIn, &QPushButton::clicked, this, [this] { _submit(); });
    connect(m_eye, &QAction::triggered, this, &SignInPage::_toggleShowPassword);
    connect(m_forgot, &QPushButton::clicked, this, &SignInPage::_forgotPassword);
    connect(m_signUp, &QPushButton::clicked, this, &SignInPage::_openSignUp);
    // The notice banner shows Session::notice(), so the page redraws whenever the session changes.
    connect(&m_session, &Session::changed, this, &SignInPage::refresh);
    // After a child's profile ended, the guardian's e-mail is filled in.
    if (const std::optional<QString> &email = m_session.signInEmail())
        m_email->setText(*email);
    // The first refresh hides both banners while there is no error and no notice, and sets the
    // button text.
    refresh();
}

// Focus is set on the first show only, so the user's place is kept when the page is shown again. A
// prefilled email, as after a child's profile ends, sends the cursor to the password.
void SignInPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        QLineEdit *first = m_email->text().isEmpty() ? m_email : m_password;
        first->setFocus(Qt::OtherFocusReason);
    }
}

// m_busy blocks a second attempt from Return or a click while one is running. The email is checked
// after trimming, but the password is not, so a password made only of spaces is still sent.
QCoro::Task<void> SignInPage::_submit()
{
    if (m_busy)
        co_return;
    if (m_email->text().trimmed().isEmpty() || m_password->text().isEmpty()) {
        m_error = missingInput; // the field messages of the last attempt stay
        refresh();
        co_return;
    }
    // Clearing the last outcome before the request hides the error banner and shows "Signing
    // in..." with the button disabled while waiting.
    m_busy = true;
    m_error.reset();
    m_fieldErrors.clear();
    refresh();

    // The session is kept as a local reference because the page may be destroyed during the await.
    // Each path checks self before it touches a member.
    QPointer<SignInPage> self(this);
    Session &session = m_session; // lives for the whole process
    try {
        const QString email = m_email->text();
        const QString password = m_password->text();
        co_await session.signIn(email, password);
        if (!self)
            co_return;
        // The root now shows the code screen or the signed-in frame.
        m_password->clear();
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        // Field messages are kept by field name; refresh() reads only "email".
        m_error = e.message;
        m_fieldErrors = e.fields.toMap();
    } catch (const std::exception &) {
        // The token could not be stored; nothing else reaches here.
        if (!self)
            co_return;
        m_error = Loader::genericError;
    }
    // This is reached after success as well, so the button is enabled again if the page is still
    // shown.
    m_busy = false;
    refresh();
}

// Echo mode, icon and tooltip switch together, so the eye always offers the opposite of the
// current state.
void SignInPage::_toggleShowPassword()
{
    m_showPassword = !m_showPassword;
    m_password->setEchoMode(m_showPassword ? QLineEdit::Normal : QLineEdit::Password);
    m_eye->setIcon(Brand::icon(m_showPassword ? QStringLiteral("visibility_off")
                                              : QStringLiteral("visibility"),
                               Brand::muted));
    setPlainToolTip(m_eye, m_showPassword ? QStringLiteral("Hide password")
                                          : QStringLiteral("Show password"));
}

// Needs a PageStack above the page; without one nothing happens. With no maker the plain page is
// pushed, and a maker that returns null pushes nothing. Only a page from the maker has the
// "app-bar" that is a direct child of its parent hidden after the push.
void SignInPage::_openSignUp()
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    const SignUpPageMaker &maker = m_makeSignUp;
    QWidget *page = maker ? maker(m_session, nullptr) : plainPage();
    if (!page)
        return;
    stack->push(page, QStringLiteral("Create an account"));
    // The registration page brings its own way back; the plain page keeps the app bar's.
    if (maker && page->parentWidget()) {
        if (auto *bar = page->parentWidget()->findChild<QWidget *>(QStringLiteral("app-bar"),
                                                                   Qt::FindDirectChildrenOnly))
            bar->hide();
    }
}

void SignInPage::_forgotPassword()
{
    // The path is appended to the origin's own path. An origin with path /base gives
    // /base/forgot-password; an origin with no path gives /forgot-password.
    QUrl url(settings::serverOrigin());
    url.setPath(url.path() + QStringLiteral("/forgot-password"));
    platform::urlOpener().openUrl(url);
}

void SignInPage::refresh()
{
    // An error hides the notice, so at most one banner is shown at a time.
    const bool hasError = m_error.has_value();
    m_errorBanner->setMessage(m_error.value_or(QString()));
    setBannerShown(m_errorBanner, hasError);
    const std::optional<QString> &notice = m_session.notice();
    m_noticeBanner->setMessage(notice.value_or(QString()));
    setBannerShown(m_noticeBanner, notice.has_value() && !hasError);

    // The service's message for the e-mail, unless the banner already says the same.
    const QString emailError = m_fieldErrors.value(QStringLiteral("email"));
    // Example: the message "Email not found" for both the banner and the "email" field shows it
    // only in the banner. *m_error is read only when hasError is true, thanks to the &&
    // short-circuit.
    m_emailField->setError(hasError && emailError == *m_error ? QString() : emailError);

    m_signIn->setText(m_busy ? QStringLiteral("Signing in...") : QStringLiteral("Sign in"));
    m_signIn->setEnabled(!m_busy);
}

// ---- CodePage ---------------------------------------------------------------------------

const QString CodePage::title = QStringLiteral("Two-step sign-in");
const QString CodePage::subtitle =
    QStringLiteral("Enter the 6-digit code from your authenticator app.");

// The code field is a CodeField, so its "000000" placeholder stays visible while it has focus.
CodePage::CodePage(Session &session, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_errorBanner(new detail::Banner(QString(), PillTone::bad))
    , m_code(new CodeField)
    , m_continue(button(QStringLiteral("Continue"), "filled", "continue"))
    , m_otherAccount(button(QStringLiteral("Use a different account"), "text", "other-account"))
{
    setObjectName(QStringLiteral("code-page"));
    m_errorBanner->setObjectName(QStringLiteral("error-banner"));

    m_code->setObjectName(QStringLiteral("code"));
    m_code->setAccessibleName(QStringLiteral("Verification code"));
    m_code->setPlaceholderText(QStringLiteral("000000"));
    m_code->setAlignment(Qt::AlignCenter);
    m_code->setMaxLength(maxCodeLength);
    QFont codeFont = Brand::font(Brand::Type::code);
    // Absolute letter spacing spreads the digits so the six-character placeholder and the typed
    // code read as separate characters.
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, codeLetterSpacing);
    m_code->setFont(codeFont);
    m_code->setFixedHeight(codeFieldHeight);
    // A hint only: the space between the two halves of a code is typed as well.
    m_code->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhNoPredictiveText |
                                Qt::ImhSensitiveData);
    m_continue->setFixedHeight(buttonHeight);

    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("code-form"));
    auto *v = new QVBoxLayout(form);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(namedLabel(title, Brand::Type::dialogTitle, Brand::navy, "title"));
    v->addSpacing(titleGap);
    v->addWidget(namedLabel(subtitle, Brand::Type::body, Brand::muted, "subtitle"));
    v->addSpacing(introGap);
    v->addWidget(withGapBelow(m_errorBanner, bannerGap));
    v->addWidget(m_code);
    v->addSpacing(buttonGap);
    v->addWidget(m_continue);
    v->addSpacing(linkGap);
    v->addWidget(m_otherAccount, 0, Qt::AlignHCenter);
    frameOf(this, {form});

    setTabOrder(m_code, m_continue);
    setTabOrder(m_continue, m_otherAccount);
    setFocusProxy(m_code);

    connect(m_code, &QLineEdit::returnPressed, this, [this] { _submit(); });
    connect(m_continue, &QPushButton::clicked, this, [this] { _submit(); });
    connect(m_otherAccount, &QPushButton::clicked, this, &CodePage::_useDifferentAccount);
    refresh();
}

void CodePage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_focusedOnce) {
        m_focusedOnce = true;
        m_code->setFocus(Qt::OtherFocusReason);
    }
}

// There is no local check for an empty code: every press sends the text, and the service's message
// comes back in the banner.
QCoro::Task<void> CodePage::_submit()
{
    if (m_busy)
        co_return;
    // The code goes out as typed (the session drops the spaces); the service judges it.
    m_busy = true;
    m_error.reset();
    refresh();

    QPointer<CodePage> self(this);
    Session &session = m_session;
    try {
        const QString code = m_code->text();
        co_await session.verify(code);
    } catch (const ApiException &e) {
        if (!self)
            co_return;
        m_error = e.message;
    } catch (const std::exception &) {
        if (!self)
            co_return;
        m_error = Loader::genericError;
    }
    // The check is repeated for the success path, where the root may already have replaced this
    // page.
    if (!self)
        co_return;
    m_busy = false;
    refresh();
}

// m_leaving ignores further taps while a sign-out is running. The coroutine is a lambda with no
// captures that gets the session and a QPointer as parameters, so they live in the coroutine frame
// after the lambda temporary is gone. Any exception from signOut is swallowed, and the flag is
// reset only if the page still exists.
void CodePage::_useDifferentAccount()
{
    if (m_leaving)
        return;
    m_leaving = true;
    // Signing out always succeeds locally, reachable service or not; the root then shows the
    // sign-in screen.
    [](Session *session, QPointer<CodePage> self) -> QCoro::Task<void> {
        try {
            co_await session->signOut();
        } catch (...) {
        }
        if (self)
            self->m_leaving = false;
    }(&m_session, QPointer<CodePage>(this));
}

// The banner follows m_error, and the button's text and enabled state follow m_busy; nothing else
// on the page changes.
void CodePage::refresh()
{
    m_errorBanner->setMessage(m_error.value_or(QString()));
    setBannerShown(m_errorBanner, m_error.has_value());
    m_continue->setText(m_busy ? QStringLiteral("Checking...") : QStringLiteral("Continue"));
    m_continue->setEnabled(!m_busy);
}

} // namespace korvid
