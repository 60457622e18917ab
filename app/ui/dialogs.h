#pragma once
// Dialogs and notices: the yes/no confirmation, the one-field secret dialog, the bottom notice,
// and the in-window modal overlay they are built on.
//
// Modal overlays
// --------------
// A modal dialog is a card centred on a dimmed barrier that covers the whole window of the
// widget it is opened from. The rest of the window cannot be used while it is open: the barrier
// takes every mouse event, keyboard focus moves into the card and Tab cycles inside it, and no
// shortcut of the window fires (keys go to the card as key presses). A click
// on the barrier (outside the card) or Escape dismisses the dialog. Nothing runs a nested event
// loop: the caller co_awaits the answer.
//
//     auto *card = new DialogCard(QStringLiteral("Decide"));
//     card->body()->addWidget(reasonField);
//     card->addButton(QStringLiteral("Cancel"), ButtonKind::text, std::nullopt);
//     card->addButton(QStringLiteral("Reject"), ButtonKind::filled, 1);
//     QPointer<QLineEdit> reason(reasonField);
//     const std::optional<int> answer = co_await showModal(this, card);
//     if (!self) co_return;                       // the page may be gone
//     if (answer == 1 && reason) use(reason->text());
//
// showModal yields the answer given with closeModal (or by a DialogCard button), and
// std::nullopt when the dialog is dismissed or its window goes away. The card and its fields
// stay alive (hidden) until the awaiting coroutine has resumed and reached its next suspension
// or its end, so fields can be read right after the co_await, through a QPointer; then the
// overlay deletes itself and the card.
//
// Object names (stable handles for tests and the gallery)
//   "modal-barrier"   the overlay (click it outside the card to dismiss)
//   "modal-card"      the card on it
//   confirm:   "dialog-title", "confirm-message", "confirm-cancel", "confirm-ok"
//   askSecret: "dialog-title", "secret-message", "secret-label", "secret-field",
//              "secret-cancel", "secret-ok"
//   toast:     "toast" (the notice, a direct child of the window), "toast-text" (its label)
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

class QPushButton;
class QLabel;
class QTimer;
class QVBoxLayout;
class QHBoxLayout;

namespace korvid {

// Sizes of the dialogs and the notice, in logical pixels.
inline constexpr int confirmBodyWidth = 420; // the message box of confirm
inline constexpr int secretBodyWidth = 380;  // the message and field of askSecret
inline constexpr int secretFieldGap = 14;    // between the message and the field
inline constexpr int toastWidth = 480;       // the bottom notice (narrower only in a small window)
// How long a notice stays on screen.
inline constexpr std::chrono::milliseconds toastTime{4000};

// Asks a yes/no question over `context`'s window: the title as heading, the message in a box
// 420 wide, then "Cancel" and a filled button labelled `actionLabel`. True only when the action
// button was pressed; "Cancel", a click outside, Escape or the window closing give false.
QCoro::Task<bool> confirm(QWidget *context, QString message, QString title, QString actionLabel);

// Shows `message` as plain text in a notice 480 wide at the bottom centre of `context`'s
// window for toastTime. Returns at once; a notice asked for while another is showing waits for
// it to close (one queue per window). A null context shows nothing.
void toast(QWidget *context, QString message);

// Asks for a PIN or password over `context`'s window: title, a body 380 wide with the message,
// a 14-pixel gap and one obscured field ("•" per character) labelled `fieldLabel`, focused on
// open. "Continue" or Enter yield the text typed, also when empty; "Cancel", a click outside,
// Escape or the window closing yield std::nullopt. With `digits` the field asks the input
// method for numbers, yet accepts any character typed.
QCoro::Task<std::optional<QString>> askSecret(QWidget *context, QString message, QString fieldLabel,
                                              QString title, bool digits = false);

// ---- building blocks for modal dialogs -------------------------------------------------

// Opens `card` (taking ownership of it) centred over the window of `host` and waits for the
// answer: the value given to closeModal, or std::nullopt when dismissed (barrier click,
// Escape) or when the window goes away. With a null host the active window is used; with no
// window at all the card is deleted and the answer is std::nullopt.
QCoro::Task<std::optional<int>> showModal(QWidget *host, QWidget *card);

// Closes the open modal that holds `inside` (its card or any widget in it) with `answer`.
// Does nothing when `inside` is not in an open modal.
void closeModal(QWidget *inside, std::optional<int> answer);

enum class ButtonKind { text, outlined, tonal, filled };

// The standard dialog card: white, rounded, padded; a heading, a body the caller fills, and
// a row of buttons at the bottom right. The heading wraps within `contentWidth`, which should
// be the width of what goes into the body. The focus proxy (the widget focused on open) is the
// last button added unless set otherwise with setFocusProxy.
class DialogCard : public QWidget {
    Q_OBJECT
public:
    explicit DialogCard(const QString &title, int contentWidth = confirmBodyWidth,
                        QWidget *parent = nullptr);

    QVBoxLayout *body() const { return m_body; }
    QLabel *titleLabel() const { return m_title; }
    // Adds a button to the row; pressing it closes the dialog with `answer`.
    QPushButton *addButton(const QString &text, ButtonKind kind, std::optional<int> answer);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_title;
    QVBoxLayout *m_body;
    QHBoxLayout *m_buttons;
};

namespace detail {

// What a modal hands back to the coroutine waiting for it. Outlives the overlay.
struct ModalState {
    bool closed = false;
    std::optional<int> answer;
    std::coroutine_handle<> waiter;
};

// The dimmed barrier with its card. Created by showModal; a direct child of the window.
class Overlay : public QWidget {
    Q_OBJECT
public:
    Overlay(QWidget *window, QWidget *card);
    ~Overlay() override;

    QWidget *card() const { return m_card; }
    // Closes with an answer (std::nullopt: dismissed). Only the first call counts.
    void finish(std::optional<int> answer);
    // The open overlay holding `inside`, or nullptr.
    static Overlay *of(const QWidget *inside);

    // co_await yields the answer once the overlay has closed.
    auto operator co_await()
    {
        struct Awaiter {
            std::shared_ptr<ModalState> state;
            bool await_ready() const noexcept { return state->closed; }
            void await_suspend(std::coroutine_handle<> h) noexcept { state->waiter = h; }
            std::optional<int> await_resume() const { return state->answer; }
        };
        return Awaiter{m_state};
    }

    // Stacking order among overlays of one window (later ones on top).
    quint64 sequence() const { return m_sequence; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void place();
    void centreCard();
    void close(std::optional<int> answer, bool destroying);

    QWidget *m_card;
    QPointer<QWidget> m_previousFocus;
    std::shared_ptr<ModalState> m_state = std::make_shared<ModalState>();
    quint64 m_sequence;
    bool m_pressOnBarrier = false;
};

// The window's bottom notice and its queue. Created on first use; a direct child of the window.
class Notice : public QWidget {
    Q_OBJECT
public:
    explicit Notice(QWidget *window);

    // The notice of `window`, created when missing.
    static Notice *of(QWidget *window);
    void enqueue(const QString &message);
    int pending() const { return static_cast<int>(m_queue.size()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showNext();
    void place();

    QLabel *m_text;
    QTimer *m_timer;
    QStringList m_queue;
};

// Keeps overlays (in their order) and then the notice above every other child of `window`,
// also when children are added later.
void restack(QWidget *window);

} // namespace detail

} // namespace korvid
