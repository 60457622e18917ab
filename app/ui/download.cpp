/*
 * Downloads a service file into a part file and keeps each running download in one process-wide
 * table keyed by the text of Api::downloadUri, so that asking again for the same address only
 * reports the running one. downloadInto enters a TransferWatch in that table, announces it through
 * DownloadsNotifier::started, and removes it again on every way out of the coroutine.
 * DownloadFollower attaches a view to the watch running now or to one started later, and re-emits
 * changed so that a progress text, a bar and a Cancel button stay current. downloadFile wraps
 * downloadInto with the Downloads folder, a notice and opening the result.
 */
#include "ui/download.h"

#include "brand.h"
#include "platform.h"
#include "ui/blocks.h"
#include "ui/dialogs.h"
#include "ui/format.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <memory>

namespace korvid {

using namespace Qt::StringLiterals;

namespace {

// Holds QPointer values, so an entry reads as null once its TransferWatch is deleted; the
// function-local static is built on first use.
QHash<QString, QPointer<TransferWatch>> &running()
{
    static QHash<QString, QPointer<TransferWatch>> downloads;
    return downloads;
}

// Takes the download out of the running ones when it ends, however it ends.
struct RunningEntry {
    QString key;
    ~RunningEntry() { running().remove(key); }
};

} // namespace

DownloadsNotifier &DownloadsNotifier::instance()
{
    static DownloadsNotifier notifier;
    return notifier;
}

QString downloadKey(const Api &api, const QString &url)
{
    return api.downloadUri(url).toString();
}

TransferWatch *runningDownload(const Api &api, const QString &url)
{
    // value() gives a null QPointer for a missing key, so this is null both when nothing runs for
    // the address and when its watch is gone.
    return running().value(downloadKey(api, url)).data();
}

// ---- DownloadFollower

DownloadFollower::DownloadFollower(QObject *parent)
    : QObject(parent)
{
}

void DownloadFollower::followRunning(const Api &api, const QString &url)
{
    const QString key = downloadKey(api, url);
    follow(runningDownload(api, url));
    // Each download that starts later for the same key is followed too; `this` as context ends the
    // connection with the follower.
    connect(&DownloadsNotifier::instance(), &DownloadsNotifier::started, this,
            [this, key](const QString &started, TransferWatch *watch) {
                if (started == key)
                    follow(watch);
            });
}

void DownloadFollower::follow(TransferWatch *watch)
{
    // Drops only the old watch's connections to this follower, so a replaced watch no longer
    // drives changed.
    if (m_watch)
        disconnect(m_watch, nullptr, this, nullptr);
    m_watch = watch;
    if (watch) {
        connect(watch, &TransferWatch::progressed, this, &DownloadFollower::changed);
        connect(watch, &TransferWatch::cancelRequested, this, &DownloadFollower::changed);
        // The watch ends with its download.
        connect(watch, &QObject::destroyed, this, &DownloadFollower::changed, Qt::QueuedConnection);
    }
    // Emitted also for a null watch, so views hide their progress and Cancel.
    Q_EMIT changed();
}

bool DownloadFollower::running() const
{
    return m_watch && !m_watch->isCancelled();
}

void DownloadFollower::cancel()
{
    if (m_watch)
        m_watch->cancel();
}

QString DownloadFollower::progressText() const
{
    if (!running())
        return {};
    const qint64 total = m_watch->total();
    // Integer division floors: 999 of 1000 bytes done shows 99 %.
    return total > 0 ? u", downloading %1 % of %2"_s.arg(m_watch->done() * 100 / total)
                           .arg(fileSize(total))
                     : u", downloading %1"_s.arg(fileSize(m_watch->done()));
}

void DownloadFollower::paintBar(QPainter &painter, const QRectF &track) const
{
    if (!running())
        return;
    const qint64 total = m_watch->total();
    // E.g. 250 of 1000 bytes fills a quarter of the track width; with an unknown total a tenth is
    // drawn.
    const qreal share = total > 0 ? qBound(0.0, qreal(m_watch->done()) / qreal(total), 1.0) : 0.1;
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Brand::color(Brand::inputBorder));
    painter.drawRect(track);
    painter.setBrush(Brand::color(Brand::focusRing));
    painter.drawRect(QRectF(track.topLeft(), QSizeF(track.width() * share, track.height())));
    painter.restore();
}

QToolButton *DownloadFollower::makeCancelControl(QWidget *parent, int height)
{
    auto *cancel = new QToolButton(parent);
    cancel->setText(u"Cancel"_s);
    cancel->setAccessibleName(u"Cancel the download"_s);
    cancel->setAutoRaise(true);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setFont(Brand::font(Brand::Type::label));
    cancel->setFixedHeight(height);
    cancel->setVisible(running());
    connect(cancel, &QToolButton::clicked, this, &DownloadFollower::cancel);
    // Using `cancel` as context ends this connection when the button is deleted.
    connect(this, &DownloadFollower::changed, cancel,
            [this, cancel] { cancel->setVisible(running()); });
    return cancel;
}

QCoro::Task<std::optional<Downloaded>> downloadInto(QWidget *context, Api &api, QString url,
                                                    QString name, QString folder)
{
    const QPointer<QWidget> page(context);
    const QString key = downloadKey(api, url);
    // A watch already deleted converts to null here, so a stale entry does not block a new
    // download.
    if (TransferWatch *already = running().value(key)) {
        if (page) {
            const qint64 total = already->total();
            const QString progress =
                total > 0 ? u" (%1 %)"_s.arg(already->done() * 100 / total) : QString();
            // E.g. 30 of 200 bytes done gives " (15 %)".
            toast(page, u"Already downloading "_s + name + progress + u'.');
        }
        co_return std::nullopt;
    }
    auto part = std::make_unique<PartFile>(folder);
    if (!part->isOpen()) {
        if (page)
            toast(page, saveFailedMessage);
        co_return std::nullopt;
    }
    auto watch = std::make_unique<TransferWatch>();
    running().insert(key, watch.get());
    // Declared after `watch`, so it is destroyed first: the key leaves the table before the watch
    // is deleted, on every co_return.
    const RunningEntry entry{key};
    // Emitted after the insertion, so a slot calling runningDownload already finds this watch.
    Q_EMIT DownloadsNotifier::instance().started(key, watch.get());
    try {
        co_await api.download(url, part->device(), watch.get());
    } catch (const ApiException &e) {
        // The part file is discarded so that nothing is left behind; a write failure gets the save
        // message, any other ApiException its own message.
        part->discard();
        if (page)
            toast(page, e.code == u"write_failed" ? saveFailedMessage : e.message);
        co_return std::nullopt;
    } catch (...) {
        part->discard();
        if (page)
            toast(page, Loader::genericError);
        co_return std::nullopt;
    }
    // The data must be flushed before the file is marked and given its name.
    if (!part->flush()) {
        if (page)
            toast(page, saveFailedMessage);
        co_return std::nullopt;
    }
    // Marked before it has a name: nothing can open it unmarked.
    const bool marked =
        platform::urlOpener().markDownloaded(part->partPath(), api.downloadUri(url));
    const std::optional<QString> saved = part->place(safeFileName(name));
    if (!saved) {
        if (page)
            toast(page, saveFailedMessage);
        co_return std::nullopt;
    }
    co_return Downloaded{*saved, marked};
}

void openDownloaded(const Downloaded &file)
{
    // A viewer's type opens; anything else, and a file without its mark, is only shown where
    // it was saved.
    if (file.marked && opensDirectly(file.path))
        platform::urlOpener().openFile(file.path);
    else
        platform::urlOpener().openFile(QFileInfo(file.path).absolutePath());
}

QCoro::Task<> downloadFile(QWidget *context, Api &api, Record file)
{
    const QPointer<QWidget> page(context);
    const QString url = s(file, "url"_L1);
    const std::optional<QString> folder = downloadFolder();
    if (!folder) {
        if (page)
            toast(page, saveFailedMessage);
        co_return;
    }
    const QString name = s(file, "name"_L1);
    // Passes the raw context; `page` is checked after each await because the page may be deleted
    // while this waits.
    const std::optional<Downloaded> saved = co_await downloadInto(context, api, url, name, *folder);
    if (!saved)
        co_return;
    if (page)
        toast(page, u"Saved to "_s + QDir::toNativeSeparators(saved->path));
    // Runs even when the page is gone, since the file was saved.
    openDownloaded(*saved);
}

} // namespace korvid
