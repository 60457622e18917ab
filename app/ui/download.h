#pragma once
// Saving an attachment from the service onto the computer and opening it.
//
// downloadFile fetches a file record's "url" through the Api into a private part file in the
// Downloads folder as it arrives (never whole in memory), then gives it a name there that does
// not exist yet (files.h: safeFileName, PartFile), and tells the user where. One file downloads
// once at a time: pressing it again while it runs shows the running download (runningDownload,
// for a chip's progress and "Cancel") instead of starting another. The content is marked as
// coming from the internet while it is still the part file. Only a type on the allow-list
// (opensDirectly: documents, pictures, sound and video that open in a viewer) whose mark was
// written is then handed to its default program; anything else (programs, scripts, archives,
// office files that may carry macros, types unknown here) is only shown in its folder. Nothing
// is left behind when the download fails or is cancelled.
#include "api.h"
#include "files.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

class QPainter;
class QRectF;
class QToolButton;
class QWidget;

namespace korvid {

// The notice shown when the file could not be written (also when the temporary folder was
// the destination).
inline const QString saveFailedMessage =
    QStringLiteral("Could not save the file to your Downloads folder.");

// Downloads the file record `file` ("name", "url") through `api` and saves it as above. While
// `context` (the page that asked) still exists, shows "Saved to <path>" or the failure as a
// notice. Then opens the file when opensDirectly allows it, else shows its folder. Never
// throws; completes when all that is done.
QCoro::Task<> downloadFile(QWidget *context, Api &api, Record file);

// The same into `folder` under the plain form of `name`: the road of every download from the
// service. Gives the saved path, or nothing when it was not saved (a notice told why).
// The content is marked as coming from the internet (UrlOpener::markDownloaded) while it is
// still the part file, before it has a name that anything could open; `marked` tells whether
// that mark could be written (a file without it is only ever shown in its folder).
struct Downloaded {
    QString path;
    bool marked = false;
};
QCoro::Task<std::optional<Downloaded>> downloadInto(QWidget *context, Api &api, QString url,
                                                    QString name, QString folder);

// Opens a downloaded file when its type opens in a viewer and its mark was written, else shows
// the folder it is in.
void openDownloaded(const Downloaded &file);

// The download of `url` that runs right now, if any.
TransferWatch *runningDownload(const Api &api, const QString &url);

// Tells when a download starts, so that what shows its file can follow it.
class DownloadsNotifier : public QObject {
    Q_OBJECT
public:
    static DownloadsNotifier &instance();
Q_SIGNALS:
    // `key` is the download's address as Api::downloadUri gives it, as text.
    void started(const QString &key, korvid::TransferWatch *watch);
};
QString downloadKey(const Api &api, const QString &url);

// What shows one file (a file chip, a document row) follows its download with this: the one
// running when it starts following and any that starts later, until each ends. changed()
// after every step (progress, a cancel asked for, the end).
class DownloadFollower : public QObject {
    Q_OBJECT
public:
    explicit DownloadFollower(QObject *parent);

    // Follows the downloads of `url` through `api`, running now or started later.
    void followRunning(const Api &api, const QString &url);
    // Follows `watch` (nothing when null) until it ends.
    void follow(TransferWatch *watch);
    TransferWatch *watch() const { return m_watch; }
    // A download runs and no cancel was asked for.
    bool running() const;
    void cancel();
    // ", downloading 40 % of 2 MB" (", downloading 12 KB" while the size is not known) while
    // it runs; empty otherwise. For the accessible name of what shows the file.
    QString progressText() const;
    // A thin bar in `track` showing how far it has come (a short share while the size is not
    // known, so that something shows); nothing while it does not run.
    void paintBar(QPainter &painter, const QRectF &track) const;
    // A "Cancel" control (accessible name "Cancel the download") that stops the download and
    // shows only while it runs; `parent` owns it.
    QToolButton *makeCancelControl(QWidget *parent, int height);

Q_SIGNALS:
    void changed();

private:
    QPointer<TransferWatch> m_watch;
};

} // namespace korvid
