#pragma once
// The one top-level window of the program, titled "KORVID" and filled by the application's root.
// It opens where it was when it last closed (its normal place, and maximised when it was),
// pulled back onto a screen that exists now; the first time at (10, 10) with 1280 x 820 logical
// units. It is placed before it is shown and appears on screen with its first frame, never as an
// empty frame. A shortcut set to open maximised or minimised is obeyed (win::startupShowState).
// The place is kept per user in the settings given (the user's KORVID settings by default),
// under "window/normal" and "window/maximized", when the window closes.
//
// On Windows the native frame (win/frame.h) does the rest: it places the window in device pixels
// (the whole window, frame included, scaled by the monitor's DPI), answers the minimum tracking
// size of 980 x 660 device pixels, keeps the title bar in the user's light or dark app mode,
// keeps the window cloaked until the first frame (two seconds at the most) and holds a shutdown
// while the session-end hold gives a reason. It sees the window's messages through nativeEvent,
// before Qt's own handling. A DPI change is Qt's: it moves the window to the rectangle that the
// system suggests. Elsewhere Qt places the window and keeps it at least 980 x 660 logical pixels.
//
// The unread count: an overlay icon with the number on the taskbar button on Windows; elsewhere
// the title carries it ("KORVID (3)"). Under another Qt platform on Windows (offscreen, in the
// tests) the window behaves as elsewhere.
#include <QPointer>
#include <QSettings>
#include <QWidget>
#include <functional>
#include <memory>

namespace korvid::host {

// The window title for an unread count: "KORVID", or "KORVID (n)" for 1 or more (n as the bell's
// badge shows it).
QString windowTitleFor(qint64 unread);

class HostWindow : public QWidget {
    Q_OBJECT
public:
    // `content` fills the window (the window takes it over). `settings`, when given, keeps the
    // place instead of the user's settings (it must outlive the window).
    explicit HostWindow(QWidget *content, QSettings *settings = nullptr);
    ~HostWindow() override;

    // Creates the native window, places it, then shows it in its state. False when the native
    // window could not be made or shown.
    bool open();

    bool firstFrameDrawn() const { return m_firstFrameDrawn; }

    // The number shown on the taskbar button (or in the title).
    void setUnreadCount(qint64 count);
    qint64 unreadCount() const { return m_unread; }

    // Brings the window to the front: restored when minimised, raised and activated.
    void bringForward();

    // While `reason` gives a text (a timed test in progress) a shutdown or sign-out is held
    // with it, and `sendAnswers` sends what was typed. Only Windows asks.
    void setSessionEndHold(std::function<QString()> reason, std::function<void()> sendAnswers);

    // Writes the window's place to the settings (also done when it closes).
    void savePlacement();

Q_SIGNALS:
    // Once, after the window's first frame has been painted and handed to the window system.
    void firstFrame();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
#ifdef _WIN32
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
#endif

private:
    QSettings &settings();
#ifdef _WIN32
    bool openNative(const QRect &remembered, bool wasMaximized);
#endif

    struct Native;
    std::unique_ptr<Native> m_native;
    std::unique_ptr<QSettings> m_ownSettings;
    QSettings *m_settings = nullptr;
    qint64 m_unread = 0;
    bool m_nativeFrame = false;
    bool m_firstFrameDrawn = false;
    bool m_firstFrameQueued = false;
};

} // namespace korvid::host
