#include "host_window.h"

#include "win/rules.h"

#include <QEvent>
#include <QIcon>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#ifdef _WIN32
#include "win/frame.h"

#include <chrono>
#endif

namespace korvid::host {

namespace {

#ifdef _WIN32
constexpr std::chrono::milliseconds revealAtTheLatest{2000};
#endif

const QRect initialGeometry(win::initialWindowRect.x, win::initialWindowRect.y,
                            win::initialWindowRect.width, win::initialWindowRect.height);

QIcon appIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/assets/appicon/korvid-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

#ifdef _WIN32
struct HostWindow::Native {
    win::NativeFrame frame;
};
#else
struct HostWindow::Native {};
#endif

HostWindow::HostWindow(QWidget *content)
    : m_native(std::make_unique<Native>())
{
    setWindowTitle(QStringLiteral("KORVID"));
    // Decoding the seven images takes longer than the whole first frame: the icon follows it.
    connect(
        this, &HostWindow::firstFrame, this, [this] { setWindowIcon(appIcon()); },
        Qt::QueuedConnection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
#ifdef _WIN32
    // The native frame answers the minimum size in device pixels; a minimum from the layout
    // (in logical pixels) would fight it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
#else
    setMinimumSize(win::minimumTrackingSize.width, win::minimumTrackingSize.height);
#endif
}

HostWindow::~HostWindow() = default;

bool HostWindow::open()
{
    // Logical geometry first, so that Qt creates the native window on the monitor of the origin.
    setGeometry(initialGeometry);
    winId();
    if (QWindow *window = windowHandle())
        window->installEventFilter(this);
#ifdef _WIN32
    const auto hwnd = reinterpret_cast<HWND>(winId());
    m_native->frame.attach(hwnd);
    connect(this, &HostWindow::firstFrame, this, [this] { m_native->frame.reveal(); });
    // Should the first frame not come (were nothing painted while the window is cloaked), the
    // window is revealed and asked to paint anyway: it never stays invisible.
    QTimer::singleShot(revealAtTheLatest, this, [this, hwnd] {
        if (m_firstFrameDrawn)
            return;
        m_native->frame.reveal();
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
    });
    show();
    // Placed after show(): Qt puts back its own idea of the geometry when it shows a window. The
    // window is cloaked, so the move is not seen, and it paints for the first time only here.
    m_native->frame.place(win::initialWindowRect);
#else
    show();
#endif
    return isVisible();
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && !m_firstFrameQueued &&
        windowHandle()->isExposed()) {
        // The window paints and flushes its first frame while it handles this event; the signal
        // is queued so that it comes after that.
        m_firstFrameQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_firstFrameDrawn = true;
                Q_EMIT firstFrame();
            },
            Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

#ifdef _WIN32
bool HostWindow::nativeEvent(const QByteArray &eventType, void *message, qintptr *result)
{
    if (eventType == "windows_generic_MSG") {
        const auto *msg = static_cast<const MSG *>(message);
        // internalWinId(), not winId(): this may run while Qt is still creating the window.
        if (msg->hwnd == reinterpret_cast<HWND>(internalWinId())) {
            if (const std::optional<LRESULT> answer =
                    m_native->frame.handleMessage(msg->message, msg->wParam, msg->lParam)) {
                *result = *answer;
                return true;
            }
        }
    }
    return QWidget::nativeEvent(eventType, message, result);
}
#endif

} // namespace korvid::host
