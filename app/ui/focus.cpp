#include "focus.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>

namespace korvid {
namespace {

// Remembers whether the user's latest input came from the keyboard or a pointer.
class InputWatcher : public QObject {
public:
    bool keyboardLast = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
            keyboardLast = true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::Wheel:
            keyboardLast = false;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

InputWatcher *watcher()
{
    static InputWatcher *instance = [] {
        auto *w = new InputWatcher;
        if (auto *app = QCoreApplication::instance()) {
            w->setParent(app);
            app->installEventFilter(w);
        }
        return w;
    }();
    return instance;
}

// Watching from the start, so the very first key press of the session counts.
void startWatching()
{
    watcher();
}
Q_COREAPP_STARTUP_FUNCTION(startWatching)

} // namespace

bool focusFromKeyboard(const QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    const bool keyboardReason = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                reason == Qt::ShortcutFocusReason ||
                                reason == Qt::OtherFocusReason; // moved by code after a key

    return keyboardReason && watcher()->keyboardLast;
}

} // namespace korvid

namespace korvid {

void PaintedButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PaintedButton::focusInEvent(QFocusEvent *event)
{
    m_keyboardFocus = focusFromKeyboard(event);
    update();
    QAbstractButton::focusInEvent(event);
}

void PaintedButton::focusOutEvent(QFocusEvent *event)
{
    m_keyboardFocus = false;
    update();
    QAbstractButton::focusOutEvent(event);
}

} // namespace korvid
