#pragma once
// The one top-level window of the program, titled "KORVID" and filled by the application's root.
// It opens at (10, 10) with 1280 x 820 logical units and appears on screen with its first frame,
// never as an empty frame.
//
// On Windows the native frame (win/frame.h) does the rest: it places the window in device pixels
// (the whole window, frame included, scaled by the monitor's DPI), answers the minimum tracking
// size of 980 x 660 device pixels, keeps the title bar in the user's light or dark app mode, and
// keeps the window cloaked until the first frame (two seconds at the most). It sees the window's
// messages through nativeEvent, before Qt's own handling. A DPI change is Qt's: it moves the
// window to the rectangle that the system suggests. Elsewhere Qt places the window and keeps it at
// least 980 x 660 logical pixels.
#include <QWidget>
#include <memory>

namespace korvid::host {

class HostWindow : public QWidget {
    Q_OBJECT
public:
    // `content` fills the window (the window takes it over).
    explicit HostWindow(QWidget *content);
    ~HostWindow() override;

    // Creates the native window, places and shows it. False when it could not be shown.
    bool open();

    bool firstFrameDrawn() const { return m_firstFrameDrawn; }

Q_SIGNALS:
    // Once, after the window's first frame has been painted and handed to the window system.
    void firstFrame();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
#ifdef _WIN32
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
#endif

private:
    struct Native;
    std::unique_ptr<Native> m_native;
    bool m_firstFrameDrawn = false;
    bool m_firstFrameQueued = false;
};

} // namespace korvid::host
