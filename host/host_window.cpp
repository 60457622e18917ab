#include "host_window.h"

#include "screens/shell/chrome.h"
#include "win/rules.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>
#include <vector>

#ifdef _WIN32
#include "brand.h"
#include "win/frame.h"
#include "win/taskbar.h"

#include <QImage>
#include <QPainter>
#endif

namespace korvid::host {

namespace {

const QRect initialGeometry(win::initialWindowRect.x, win::initialWindowRect.y,
                            win::initialWindowRect.width, win::initialWindowRect.height);

const QString normalKey = QStringLiteral("window/normal");
const QString maximizedKey = QStringLiteral("window/maximized");

// A flag as the settings keep it: true only for true (or its text); anything else is false.
bool readFlag(const QVariant &value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    return value.typeId() == QMetaType::QString && value.toString() == QLatin1StringView("true");
}

QIcon appIcon()
{
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/assets/appicon/korvid-%1.png").arg(size), QSize(size, size));
    return icon;
}

win::Rect toRect(const QRect &r)
{
    return win::Rect{r.x(), r.y(), r.width(), r.height()};
}

QRect fromRect(const win::Rect &r)
{
    return QRect(r.x, r.y, r.width, r.height);
}

Qt::WindowState windowStateFor(win::ShowState state)
{
    switch (state) {
    case win::ShowState::Maximized:
        return Qt::WindowMaximized;
    case win::ShowState::Minimized:
        return Qt::WindowMinimized;
    case win::ShowState::Normal:
        break;
    }
    return Qt::WindowNoState;
}

// Each screen's area without panels, in logical pixels, the main screen first.
std::vector<win::Rect> screenAreas()
{
    std::vector<win::Rect> areas;
    const QScreen *primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.push_back(toRect(primary->availableGeometry()));
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != primary)
            areas.push_back(toRect(screen->availableGeometry()));
    }
    return areas;
}

// Whether the window is a Windows window that the native frame can take on (not so under
// another Qt platform, such as the offscreen one of the tests).
bool usesNativeFrame()
{
#ifdef _WIN32
    return QGuiApplication::platformName() == QLatin1StringView("windows");
#else
    return false;
#endif
}

#ifdef _WIN32
// The overlay for an unread count: the number in white on the brand's red disc, 16 logical
// pixels at the window's scale; nothing for 0.
HICON overlayIcon(qint64 unread, qreal devicePixelRatio)
{
    if (unread < 1)
        return nullptr;
    const int side = qRound(16 * devicePixelRatio);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(Brand::badgeFill));
    painter.drawEllipse(QRectF(0, 0, side, side));
    // The 16-pixel disc holds three characters at the most.
    const QString text = unread > 99 ? QStringLiteral("99+") : QString::number(unread);
    QFont font = Brand::font(Brand::Type::badge);
    font.setPixelSize(qMax(6, side * (text.size() > 2 ? 5 : text.size() > 1 ? 7 : 10) / 16));
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(Brand::badgeText));
    painter.drawText(QRectF(0, 0, side, side), Qt::AlignCenter, text);
    painter.end();
    return image.toHICON();
}
#endif

} // namespace

QString windowTitleFor(qint64 unread)
{
    if (unread < 1)
        return QStringLiteral("KORVID");
    return QStringLiteral("KORVID (%1)").arg(shell::badgeText(unread));
}

#ifdef _WIN32
struct HostWindow::Native {
    win::NativeFrame frame;
    win::TaskbarOverlay overlay;
    HICON overlayIcon = nullptr;
    std::wstring overlayDescription;
    ~Native()
    {
        if (overlayIcon)
            DestroyIcon(overlayIcon);
    }
};
#else
struct HostWindow::Native {};
#endif

HostWindow::HostWindow(QWidget *content, QSettings *settings)
    : m_native(std::make_unique<Native>())
    , m_settings(settings)
    , m_nativeFrame(usesNativeFrame())
{
    setWindowTitle(windowTitleFor(0));
    // Decoding the seven images takes longer than the whole first frame: the icon follows it.
    connect(
        this, &HostWindow::firstFrame, this, [this] { setWindowIcon(appIcon()); },
        Qt::QueuedConnection);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    if (m_nativeFrame) {
        // The native frame answers the minimum size in device pixels; a minimum from the layout
        // (in logical pixels) would fight it.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    } else {
        setMinimumSize(win::minimumTrackingSize.width, win::minimumTrackingSize.height);
    }
}

HostWindow::~HostWindow() = default;

QSettings &HostWindow::settings()
{
    if (!m_settings) {
        m_ownSettings = std::make_unique<QSettings>();
        m_settings = m_ownSettings.get();
    }
    return *m_settings;
}

bool HostWindow::open()
{
    const QRect remembered = settings().value(normalKey).toRect();
    const bool wasMaximized = readFlag(settings().value(maximizedKey));
#ifdef _WIN32
    if (m_nativeFrame)
        return openNative(remembered, wasMaximized);
#endif
    const QRect place = remembered.isValid()
                            ? fromRect(win::fitOnScreens(toRect(remembered), screenAreas(),
                                                         toRect(initialGeometry)))
                            : initialGeometry;
    setGeometry(place);
    winId();
    if (!windowHandle() || !windowHandle()->handle())
        return false;
    windowHandle()->installEventFilter(this);
    setWindowState(windowStateFor(win::startupShowState(std::nullopt, wasMaximized)));
    show();
    return windowHandle()->isVisible();
}

#ifdef _WIN32
bool HostWindow::openNative(const QRect &remembered, bool wasMaximized)
{
    // Logical geometry first, so that Qt creates the native window on the monitor of the origin.
    setGeometry(initialGeometry);
    const auto hwnd = reinterpret_cast<HWND>(winId());
    if (!windowHandle() || !m_native->frame.attach(hwnd))
        return false;
    windowHandle()->installEventFilter(this);
    // Revealed with the first frame; the frame's own timer reveals it should none come.
    connect(this, &HostWindow::firstFrame, this, [this] { m_native->frame.reveal(); });
    // Placed while hidden (a window shown maximised keeps this as the place it restores to),
    // then shown in its state. The remembered place is in device pixels.
    const win::Rect first =
        win::scaledForDpi(win::initialWindowRect,
                          win::dpiNear(POINT{win::initialWindowRect.x, win::initialWindowRect.y}));
    const win::Rect place =
        remembered.isValid() ? win::fitOnScreens(toRect(remembered), win::monitorWorkAreas(), first)
                             : first;
    m_native->frame.placeDevice(place);
    setWindowState(windowStateFor(win::startupShowState(win::startupShowCommand(), wasMaximized)));
    show();
    // Qt may put back its own idea of the geometry as it shows the window; the window is
    // cloaked, so setting the place again is not seen (a maximised one keeps its state).
    m_native->frame.placeDevice(place);
    return IsWindowVisible(hwnd) != 0;
}
#endif

void HostWindow::savePlacement()
{
    if (!windowHandle())
        return;
    QRect normal = normalGeometry();
    bool maximized = isMaximized();
#ifdef _WIN32
    if (m_nativeFrame) {
        // In device pixels, the whole window: as the frame places it.
        normal = fromRect(m_native->frame.normalRect());
        maximized = m_native->frame.maximized();
    }
#endif
    if (!normal.isValid())
        return;
    settings().setValue(normalKey, normal);
    settings().setValue(maximizedKey, maximized);
    settings().sync();
}

void HostWindow::closeEvent(QCloseEvent *event)
{
    savePlacement();
    QWidget::closeEvent(event);
}

void HostWindow::setUnreadCount(qint64 count)
{
    count = qMax<qint64>(0, count);
    if (count == m_unread)
        return;
    m_unread = count;
#ifdef _WIN32
    if (!m_nativeFrame) {
        setWindowTitle(windowTitleFor(count));
        return;
    }
    const HICON previous = m_native->overlayIcon;
    m_native->overlayIcon = overlayIcon(count, devicePixelRatio());
    m_native->overlayDescription =
        count > 0 ? QStringLiteral("%1 unread").arg(count).toStdWString() : std::wstring();
    // Before the window exists there is no button yet: the overlay goes on when Explorer says
    // the button is made.
    if (const WId id = internalWinId())
        m_native->overlay.show(reinterpret_cast<HWND>(id), m_native->overlayIcon,
                               m_native->overlayDescription);
    if (previous)
        DestroyIcon(previous);
#else
    setWindowTitle(windowTitleFor(count));
#endif
}

void HostWindow::bringForward()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    if (!isVisible())
        show();
    raise();
    activateWindow();
}

void HostWindow::setSessionEndHold(std::function<QString()> reason,
                                   std::function<void()> sendAnswers)
{
#ifdef _WIN32
    std::function<std::wstring()> wide;
    if (reason)
        wide = [reason = std::move(reason)] { return reason().toStdWString(); };
    m_native->frame.setSessionEndHold(std::move(wide), std::move(sendAnswers));
#else
    Q_UNUSED(reason);
    Q_UNUSED(sendAnswers);
#endif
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
        if (m_nativeFrame && msg->hwnd == reinterpret_cast<HWND>(internalWinId())) {
            if (msg->message == win::TaskbarOverlay::buttonCreatedMessage())
                m_native->overlay.show(msg->hwnd, m_native->overlayIcon,
                                       m_native->overlayDescription);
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
