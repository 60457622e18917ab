/*
 * Shows modal dialogs and short notices inside a top-level window instead of as separate windows.
 * showModal reparents a card into an Overlay, a barrier covering the whole window, and awaits it.
 * closeModal walks up from any widget in the card to its Overlay and finishes it, and the answer
 * reaches the waiting coroutine from the event loop. Each window has at most one Notice, which
 * queues messages and shows each for toastTime near the bottom edge. A per-window Stacker and
 * restack keep overlays above other children in the order they were opened, with the notice above
 * them all; confirm and askSecret are built from DialogCard.
 */
#include "ui/dialogs.h"

#include "brand.h"
#include "ui/accessible.h"
#include "ui/text.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace korvid {

namespace {

const char *kindName(ButtonKind kind)
{
    // The filled case breaks out to the shared return, so a value outside the enum also gives
    // "filled".
    switch (kind) {
    case ButtonKind::text:
        return "text";
    case ButtonKind::outlined:
        return "outlined";
    case ButtonKind::tonal:
        return "tonal";
    case ButtonKind::filled:
        break;
    }
    return "filled";
}

QWidget *windowFor(QWidget *context)
{
    if (context)
        return context->window();
    // May be null when no window of the application is active; showModal then deletes the card and
    // answers nullopt.
    return QApplication::activeWindow();
}

// Filters ChildAdded on a window and restacks its overlays and notice once per burst.
class Stacker : public QObject {
public:
    // Parented to the window so it is destroyed with it; ensure finds it by this object name.
    explicit Stacker(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QStringLiteral("korvid-stacker"));
        window->installEventFilter(this);
    }

    static void ensure(QWidget *window)
    {
        // Keeps the Stacker to one per window, searching direct children only.
        if (!window->findChild<Stacker *>(QStringLiteral("korvid-stacker"),
                                          Qt::FindDirectChildrenOnly))
            new Stacker(window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Overlays and notices restack when they open or show, so only other widgets trigger this;
        // m_queued folds a burst of ChildAdded events into one restack on the next event-loop
        // turn.
        if (watched == m_window && event->type() == QEvent::ChildAdded && !m_queued) {
            const auto *child = static_cast<QChildEvent *>(event)->child();
            if (child->isWidgetType() && !qobject_cast<const detail::Overlay *>(child) &&
                !qobject_cast<const detail::Notice *>(child)) {
                m_queued = true;
                QTimer::singleShot(0, this, [this] {
                    m_queued = false;
                    detail::restack(m_window);
                });
            }
        }
        // Never consumes the event, so the window still sees every child it gains.
        return false;
    }

private:
    QWidget *m_window;
    bool m_queued = false;
};

quint64 nextSequence()
{
    // Starts at 1 and only grows, so a later overlay always has a larger sequence than an earlier
    // one.
    static quint64 counter = 0;
    return ++counter;
}

QLabel *bodyLabel(const QString &text, const char *name, int width)
{
    auto *label = textLabel(text, Brand::Type::body, Brand::bodyText);
    label->setObjectName(QLatin1String(name));
    // A fixed width makes the wrapped text break at the dialog's content width, not at the label's
    // own preference.
    label->setFixedWidth(width);
    return label;
}

} // namespace

// ---- DialogCard ------------------------------------------------------------------------

DialogCard::DialogCard(const QString &title, int contentWidth, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("modal-card"));
    setAttribute(Qt::WA_StyledBackground, false);
    auto *column = new QVBoxLayout(this);
    // SetFixedSize keeps the card at its size hint, so adjustSize in Overlay::place gives the size
    // to centre.
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->setContentsMargins(Brand::dialogPadding, Brand::dialogPadding, Brand::dialogPadding,
                               Brand::dialogPadding);
    column->setSpacing(0);

    // A dialog named by its heading, to assistive technology.
    setAccessibleRole(this, QAccessible::Dialog);
    setAccessibleName(title);
    m_title = textLabel(title, Brand::Type::dialogTitle, Brand::navy);
    m_title->setObjectName(QStringLiteral("dialog-title"));
    m_title->setFixedWidth(contentWidth);
    column->addWidget(m_title);
    column->addSpacing(Brand::dialogTitleGap);

    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(0);
    column->addLayout(m_body);
    column->addSpacing(Brand::dialogPadding);

    m_buttons = new QHBoxLayout;
    m_buttons->setContentsMargins(0, 0, 0, 0);
    m_buttons->setSpacing(Brand::dialogButtonGap);
    // The leading stretch pushes the buttons to the right edge, in the order they are added.
    m_buttons->addStretch(1);
    column->addLayout(m_buttons);
}

QPushButton *DialogCard::addButton(const QString &text, ButtonKind kind, std::optional<int> answer)
{
    auto *button = new QPushButton(text);
    button->setProperty("kind", QLatin1String(kindName(kind)));
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(true); // Enter presses the focused button
    button->setFocusPolicy(Qt::StrongFocus);
    // Every button closes the enclosing modal with its answer; an answer of nullopt reads the same
    // as Escape or a click on the barrier.
    connect(button, &QPushButton::clicked, this, [this, answer] { closeModal(this, answer); });
    m_buttons->addWidget(button);
    // Each call replaces the proxy, so the last button added takes focus when the overlay focuses
    // the card.
    setFocusProxy(button);
    return button;
}

void DialogCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::color(Brand::surface));
    p.drawRoundedRect(QRectF(rect()), Brand::dialogRadius, Brand::dialogRadius);
}

// ---- Overlay ---------------------------------------------------------------------------

namespace detail {

Overlay::Overlay(QWidget *window, QWidget *card)
    : QWidget(window)
    , m_card(card)
    , m_previousFocus(QApplication::focusWidget())
    , m_sequence(nextSequence())
{
    // Remembers the focused widget before the barrier takes over, so close can hand focus back.
    setObjectName(QStringLiteral("modal-barrier"));
    setAttribute(Qt::WA_NoMousePropagation);
    setFocusPolicy(Qt::NoFocus);
    card->setParent(this);
    card->installEventFilter(this);
    // The window filter refits the barrier when the window resizes; the card filter recentres the
    // card when its size changes.
    window->installEventFilter(this);
    Stacker::ensure(window);

    place();
    show();
    card->show();
    // This overlay has the newest sequence, so restack puts it above earlier overlays but below
    // the notice.
    restack(window);
    // Other (not Popup): opened from the keyboard, the focused button shows its ring.
    card->setFocus(Qt::OtherFocusReason);
}

Overlay::~Overlay()
{
    // Destroying skips hiding and refocusing but still resumes any waiter, with nullopt as the
    // answer.
    close(std::nullopt, true);
}

Overlay *Overlay::of(const QWidget *inside)
{
    // Stops at the window boundary; the first Overlay met is the one holding the card, and a
    // closed one gives null so a second closeModal does nothing.
    for (auto *w = inside; w; w = w->parentWidget()) {
        if (auto *overlay = qobject_cast<Overlay *>(const_cast<QWidget *>(w)))
            return overlay->m_state->closed ? nullptr : overlay;
        if (w->isWindow())
            break;
    }
    return nullptr;
}

void Overlay::finish(std::optional<int> answer)
{
    close(answer, false);
}

void Overlay::close(std::optional<int> answer, bool destroying)
{
    // Closing is done once; later calls, including the one from the destructor, return here.
    if (m_state->closed)
        return;
    m_state->closed = true;
    m_state->answer = answer;
    // The queued lambda holds the shared state and a QPointer, not the Overlay itself, so it still
    // runs after the Overlay has been deleted.
    QPointer<Overlay> self(this);
    if (!destroying) {
        hide();
        // Focus goes back only if the earlier widget still exists and is visible.
        if (m_previousFocus && m_previousFocus->isVisible())
            m_previousFocus->setFocus(Qt::OtherFocusReason);
    }
    // Resume the waiting coroutine from the event loop, never from inside the click or key
    // handler that closed us; delete the card only after the caller has read its answer.
    QTimer::singleShot(0, qApp, [state = m_state, self] {
        // Exchanging the handle out resumes the coroutine at most once.
        if (auto waiter = std::exchange(state->waiter, {}))
            waiter.resume();
        if (self)
            self->deleteLater();
    });
}

void Overlay::place()
{
    // The barrier covers the whole window.
    setGeometry(parentWidget()->rect());
    m_card->adjustSize();
    centreCard();
}

void Overlay::centreCard()
{
    const QSize size = m_card->size();
    // Clamped at 0, so a card larger than the window is pinned to the top-left: a 400-pixel card
    // in a 300-pixel window gets x = max(0, -50) = 0.
    m_card->move(std::max(0, (width() - size.width()) / 2),
                 std::max(0, (height() - size.height()) / 2));
}

bool Overlay::event(QEvent *event)
{
    // Accepting the override turns the shortcut into an ordinary key press, which keyPressEvent
    // then handles.
    if (event->type() == QEvent::ShortcutOverride) {
        // While the dialog is open no shortcut of the window beneath fires: the key comes as a
        // key press to the card instead (Escape then closes the dialog).
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

bool Overlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        place();
    else if (watched == m_card && event->type() == QEvent::Resize)
        centreCard();
    return QWidget::eventFilter(watched, event);
}

void Overlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Brand::color(Brand::barrier));
}

void Overlay::mousePressEvent(QMouseEvent *event)
{
    // Remembers where the press landed, so a press inside the card dragged onto the barrier does
    // not dismiss.
    m_pressOnBarrier = !m_card->geometry().contains(event->position().toPoint());
    event->accept();
}

void Overlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const bool onBarrier = !m_card->geometry().contains(event->position().toPoint());
    // Dismisses only when both press and release of the left button land on the barrier; the
    // exchange clears the flag on every release.
    if (std::exchange(m_pressOnBarrier, false) && onBarrier && event->button() == Qt::LeftButton)
        finish(std::nullopt);
}

void Overlay::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        finish(std::nullopt);
        return;
    }
    event->accept(); // keys never reach the window beneath
}

bool Overlay::focusNextPrevChild(bool next)
{
    // Tab cycles through the card only.
    QWidget *current = QApplication::focusWidget();
    // With focus outside the card (or nowhere), the search starts from the card itself.
    if (!current || !m_card->isAncestorOf(current))
        current = m_card;
    QWidget *w = current;
    // The guard bounds the walk in case the chain never returns to the start.
    for (int guard = 0; guard < 1000; ++guard) {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
        if (w == current)
            break;
        if (m_card->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisible() &&
            w->isEnabled()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // Returns true even when nothing was found, so Qt never moves focus out of the card.
    return true;
}

// ---- Notice ----------------------------------------------------------------------------

Notice::Notice(QWidget *window)
    : QWidget(window)
    , m_text(textLabel({}, Brand::Type::body, Brand::noticeText, this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("toast"));
    setAccessibleRole(this, QAccessible::Notification);
    // Clicks pass through the notice to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    m_text->setObjectName(QStringLiteral("toast-text"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(Brand::noticePaddingX, Brand::noticePaddingY, Brand::noticePaddingX,
                            Brand::noticePaddingY);
    row->addWidget(m_text);
    m_timer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; every notice stays its full time.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(toastTime);
    connect(m_timer, &QTimer::timeout, this, &Notice::showNext);
    // Lets place follow the window when it resizes.
    window->installEventFilter(this);
    Stacker::ensure(window);
    hide();
}

Notice *Notice::of(QWidget *window)
{
    // The object name "toast" is how the one Notice per window is found again.
    if (auto *existing =
            window->findChild<Notice *>(QStringLiteral("toast"), Qt::FindDirectChildrenOnly))
        return existing;
    return new Notice(window);
}

void Notice::enqueue(const QString &message)
{
    m_queue.append(message);
    // An inactive timer means nothing is showing, so the message appears at once; otherwise it
    // waits for the timeout of the current one.
    if (!m_timer->isActive())
        showNext();
}

void Notice::showNext()
{
    // When the queue runs out, the last notice's timeout hides it.
    if (m_queue.isEmpty()) {
        hide();
        return;
    }
    m_text->setText(m_queue.takeFirst());
    setAccessibleName(m_text->text());
    place();
    show();
    restack(parentWidget());
    announce(this); // a screen reader reads each notice out as it shows
    m_timer->start();
}

void Notice::place()
{
    const QWidget *window = parentWidget();
    // Capped at toastWidth and by the window less a margin each side, so in a narrow window the
    // notice shrinks and its text wraps.
    const int width = std::min(toastWidth, window->width() - 2 * Brand::noticeMargin);
    // Height for that width lets wrapped text fit, but never below noticeMinHeight.
    const int height = std::max(Brand::noticeMinHeight, layout()->hasHeightForWidth()
                                                            ? layout()->totalHeightForWidth(width)
                                                            : layout()->totalSizeHint().height());
    // Centred horizontally, noticeMargin above the window's bottom edge.
    setGeometry((window->width() - width) / 2, window->height() - Brand::noticeMargin - height,
                width, height);
}

bool Notice::eventFilter(QObject *watched, QEvent *event)
{
    // A hidden notice is placed afresh by showNext, so only a visible one follows the resize.
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return QWidget::eventFilter(watched, event);
}

void Notice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Brand::color(Brand::noticeBackground));
    p.drawRoundedRect(QRectF(rect()), Brand::noticeRadius, Brand::noticeRadius);
}

void restack(QWidget *window)
{
    if (!window)
        return;
    QList<Overlay *> overlays =
        window->findChildren<Overlay *>(QString(), Qt::FindDirectChildrenOnly);
    // Raising in ascending sequence leaves the most recently opened overlay on top.
    std::sort(overlays.begin(), overlays.end(),
              [](const Overlay *a, const Overlay *b) { return a->sequence() < b->sequence(); });
    for (Overlay *overlay : overlays)
        overlay->raise();
    // The notice is raised last, so it stays readable above any open dialog.
    if (auto *notice = window->findChild<Notice *>(QString(), Qt::FindDirectChildrenOnly))
        notice->raise();
}

} // namespace detail

// ---- the operations --------------------------------------------------------------------

QCoro::Task<std::optional<int>> showModal(QWidget *host, QWidget *card)
{
    QWidget *window = windowFor(host);
    if (!window) {
        // The card was handed over to this call, so it is deleted when there is no window to show
        // it in.
        delete card;
        co_return std::nullopt;
    }
    auto *overlay = new detail::Overlay(window, card);
    // Suspends until Overlay::close's queued lambda resumes it; the answer is nullopt on Escape, a
    // barrier click or destruction.
    const std::optional<int> answer = co_await *overlay;
    co_return answer;
}

void closeModal(QWidget *inside, std::optional<int> answer)
{
    if (auto *overlay = detail::Overlay::of(inside))
        overlay->finish(answer);
}

QCoro::Task<bool> confirm(QWidget *context, QString message, QString title, QString actionLabel)
{
    auto *card = new DialogCard(title, confirmBodyWidth);
    card->body()->addWidget(bodyLabel(message, "confirm-message", confirmBodyWidth));
    // Cancel answers 0 and the action 1; Escape and the barrier give nullopt, so only the action
    // button yields true.
    card->addButton(QStringLiteral("Cancel"), ButtonKind::text, 0)
        ->setObjectName(QStringLiteral("confirm-cancel"));
    card->addButton(actionLabel, ButtonKind::filled, 1)
        ->setObjectName(QStringLiteral("confirm-ok"));
    const std::optional<int> answer = co_await showModal(context, card);
    co_return answer == 1;
}

void toast(QWidget *context, QString message)
{
    // Without a context the message is dropped, as there is no window to show it in.
    if (QWidget *window = context ? context->window() : nullptr)
        detail::Notice::of(window)->enqueue(message);
}

QCoro::Task<std::optional<QString>> askSecret(QWidget *context, QString message, QString fieldLabel,
                                              QString title, bool digits)
{
    auto *card = new DialogCard(title, secretBodyWidth);
    auto *body = card->body();
    body->addWidget(bodyLabel(message, "secret-message", secretBodyWidth));
    body->addSpacing(secretFieldGap);

    auto *label =
        textLabel(fieldLabel, Brand::Type::fieldLabel, Brand::brandBlue, nullptr, Wrap::No);
    label->setObjectName(QStringLiteral("secret-label"));
    body->addWidget(label);
    body->addSpacing(Brand::fieldLabelGap);

    auto *field = new QLineEdit;
    field->setObjectName(QStringLiteral("secret-field"));
    field->setFixedWidth(secretBodyWidth);
    field->setEchoMode(QLineEdit::Password);
    // "•" for each character, whatever the platform style would use.
    field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
    Qt::InputMethodHints hints =
        Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    hints |= digits ? Qt::ImhPreferNumbers : Qt::ImhNone; // a hint only: nothing is filtered
    field->setInputMethodHints(hints);
    label->setBuddy(field);
    body->addWidget(field);

    // Cancel answers nullopt, the same as Escape or a barrier click.
    card->addButton(QStringLiteral("Cancel"), ButtonKind::text, std::nullopt)
        ->setObjectName(QStringLiteral("secret-cancel"));
    card->addButton(QStringLiteral("Continue"), ButtonKind::filled, 1)
        ->setObjectName(QStringLiteral("secret-ok"));
    // Return in the field submits as Continue does.
    QObject::connect(field, &QLineEdit::returnPressed, card, [card] { closeModal(card, 1); });
    // Replaces the proxy addButton set, so the field rather than Continue takes focus when the
    // dialog opens.
    card->setFocusProxy(field);

    // The field can be destroyed with its window while the dialog is awaited, so its text is read
    // only if it still exists.
    QPointer<QLineEdit> typed(field);
    const std::optional<int> answer = co_await showModal(context, card);
    if (answer != 1 || !typed)
        co_return std::nullopt;
    co_return typed->text();
}

} // namespace korvid
