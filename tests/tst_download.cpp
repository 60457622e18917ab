// downloadFile against a real loopback server: where files land, how names are made safe and
// kept apart, what is opened and what only saved, the notices, and that a failed download
// writes nothing.
#include "api.h"
#include "fake_server.h"
#include "screens/assignments/file_chips.h"
#include "testkit.h"
#include "ui/download.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <memory>

using namespace korvid;
using korvid::test::await;
using korvid::test::FakeServer;
using namespace Qt::StringLiterals;

namespace {

// A file record as the service sends it.
Record fileRecord(const QString &name, const QString &url)
{
    return Record{{u"id"_s, 1}, {u"name"_s, name}, {u"size"_s, 10}, {u"url"_s, url}};
}

QString longName()
{
    return QString(296, u'a') + u".pdf"_s;
}

// Records which files were marked as coming from the internet, with what each held when it
// was marked, and what was opened; `fails` makes every mark fail, as on a volume without
// streams.
class MarkRecorder : public UrlOpener {
public:
    struct Mark {
        QString path;
        QUrl source;
        QByteArray content;
    };
    QList<Mark> marked;
    QStringList opened;
    bool fails = false;

    bool openUrl(const QUrl &) override { return true; }
    bool openFile(const QString &path) override
    {
        opened << path;
        return true;
    }
    bool markDownloaded(const QString &path, const QUrl &source) override
    {
        QFile file(path);
        marked.append(
            {path, source, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray()});
        return !fails;
    }
};

} // namespace

class TestDownload : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void safeNames_data();
    void safeNames();
    void openedDirectly_data();
    void openedDirectly();

    void plantedLinkIsNotFollowed();
    void savesIntoDownloads_data();
    void savesIntoDownloads();
    void noDownloadsFolderUsesAPrivateFolder();
    void notOnTheListIsShownInItsFolder();
    void failedDownloadWritesNothing();
    void unwritableFolderShowsTheSaveNotice();
    void pageGoneStillSavesWithoutNotice();
    void savedFilesAreMarkedBeforeOpening();
    void secondPressShowsTheRunningDownload();
    void chipShowsProgressAndCancelRemovesThePart();

private:
    // Downloads `file` with the page as context; gives the text of the notice it showed ("" when
    // none) and removes that notice so the next one shows at once.
    QString download(const Record &file);
    QString downloadsDir() const { return m_platform->dir.path() + u"/Downloads"_s; }
    QStringList downloadsListing() const
    {
        return QDir(downloadsDir())
            .entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDir::Name);
    }

    std::unique_ptr<test::FakePlatform> m_platform;
    std::unique_ptr<FakeServer> m_server;
    std::unique_ptr<Api> m_api;
    std::unique_ptr<QWidget> m_window;
    QWidget *m_page = nullptr;
    std::atomic<int> m_served{0};
    static constexpr size_t heldSize = 256 * 1024;
};

void TestDownload::init()
{
    m_platform = std::make_unique<test::FakePlatform>();
    m_server = std::make_unique<FakeServer>();
    m_served = 0;
    // Every answer carries its own number, so a file overwritten by a later one shows.
    m_server->http().Get(
        R"(/api/v1/files/.*)", [this](const httplib::Request &, httplib::Response &res) {
            res.set_content("content " + std::to_string(++m_served), "application/octet-stream");
        });
    // 64 KiB at once, then the rest of 256 KiB once the gate lets it through.
    m_server->http().Get("/api/v1/held", [this](const httplib::Request &, httplib::Response &res) {
        res.set_header("Content-Length", std::to_string(heldSize));
        res.set_content_provider(heldSize, "application/octet-stream",
                                 [this](size_t offset, size_t, httplib::DataSink &sink) {
                                     if (offset > 0)
                                         m_server->gate.pass();
                                     const std::string piece(64 * 1024, 'h');
                                     return sink.write(piece.data(), piece.size());
                                 });
    });
    m_server->http().Get("/api/v1/missing", [](const httplib::Request &, httplib::Response &res) {
        FakeServer::error(res, 404, u"not_found"_s, u"That file is no longer there."_s);
    });
    m_api = std::make_unique<Api>(m_server->origin());
    m_window = std::make_unique<QWidget>();
    m_window->resize(800, 600);
    m_page = new QWidget(m_window.get());
    m_window->show();
}

void TestDownload::cleanup()
{
    m_window.reset();
    m_api.reset();
    m_server.reset();
    m_platform.reset();
}

QString TestDownload::download(const Record &file)
{
    await(downloadFile(m_page, *m_api, file));
    auto *notice = m_window->findChild<QWidget *>(u"toast"_s);
    if (!notice)
        return {};
    auto *text = notice->findChild<QLabel *>(u"toast-text"_s);
    const QString shown = text && notice->isVisible() ? text->text() : QString();
    delete notice;
    return shown;
}

// ---- names -------------------------------------------------------------------------------

void TestDownload::safeNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
    QTest::newRow("nine characters") << u"<a>:\"b/c\\d|e?f*.txt"_s << u"_a___b_c_d_e_f_.txt"_s;
    QTest::newRow("question and colon") << u"Q1: plan?.docx"_s << u"Q1_ plan_.docx"_s;
    QTest::newRow("parent folder") << u"../x"_s << u".._x"_s;
    QTest::newRow("parent folder, backslash") << u"..\\x"_s << u".._x"_s;
    QTest::newRow("absolute") << u"/etc/passwd"_s << u"_etc_passwd"_s;
    QTest::newRow("drive") << u"C:\\Windows\\win.ini"_s << u"C__Windows_win.ini"_s;
    QTest::newRow("device") << u"CON"_s << u"_CON"_s;
    QTest::newRow("device, lower case, extension") << u"con.txt"_s << u"_con.txt"_s;
    QTest::newRow("device, space before dot") << u"nul .txt"_s << u"_nul .txt"_s;
    QTest::newRow("device with number") << u"LPT1"_s << u"_LPT1"_s;
    QTest::newRow("not a device") << u"CONTRACT.pdf"_s << u"CONTRACT.pdf"_s;
    QTest::newRow("not a device either") << u"COM10"_s << u"COM10"_s;
    QTest::newRow("device with a superscript digit") << u"com\u00B9.log"_s << u"_com\u00B9.log"_s;
    // Only the ASCII digits and the Latin-1 superscripts make a device: not other scripts' digits.
    QTest::newRow("another script's digit") << u"COM\u0663.txt"_s << u"COM\u0663.txt"_s;
    QTest::newRow("dots only") << u"..."_s << u"download"_s;
    QTest::newRow("one dot") << u"."_s << u"download"_s;
    QTest::newRow("empty") << QString() << u"download"_s;
    QTest::newRow("spaces only") << u"   "_s << u"download"_s;
    QTest::newRow("trailing dots and spaces") << u"notes.txt. . "_s << u"notes.txt"_s;
    QTest::newRow("control characters") << u"a\u0001b\nc\t\u007f.txt"_s << u"a_b_c__.txt"_s;
    QTest::newRow("direction override") << u"cat\u202Egpj.exe"_s << u"cat_gpj.exe"_s;
    QTest::newRow("dot file") << u".env"_s << u".env"_s;
    QTest::newRow("unicode") << u"Übung – Brüche.pdf"_s << u"Übung – Brüche.pdf"_s;
    QTest::newRow("long") << longName() << QString(196, u'a') + u".pdf"_s;
    // A device name that is also at the length limit keeps to the limit with its "_".
    QTest::newRow("device name at the limit")
        << u"nul"_s + QString(300, u' ') + u".txt"_s << u"_nul"_s + QString(192, u' ') + u".txt"_s;
    // Long names are cut in one pass: a million characters take no longer than a few.
    QTest::newRow("a million two-byte characters")
        << QString(1000000, u'\u00e9') + u".pdf"_s << QString(98, u'\u00e9') + u".pdf"_s;
    QString faces;
    for (int n = 0; n < 100; ++n)
        faces += u"\U0001F600"_s;
    QTest::newRow("four-byte characters, never split")
        << faces + u".pdf"_s << faces.left(2 * 49) + u".pdf"_s;
}

void TestDownload::safeNames()
{
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(safeFileName(name), safe);
}

void TestDownload::openedDirectly_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("opens");
    QTest::newRow("pdf") << u"report.pdf"_s << true;
    QTest::newRow("upper case") << u"REPORT.PDF"_s << true;
    QTest::newRow("trailing dots and spaces") << u"report.pdf. . "_s << true;
    QTest::newRow("picture") << u"photo.jpeg"_s << true;
    QTest::newRow("text") << u"notes.txt"_s << true;
    QTest::newRow("sound") << u"talk.mp3"_s << true;
    QTest::newRow("video") << u"lesson.mp4"_s << true;
    QTest::newRow("word without macros") << u"essay.docx"_s << true;
    QTest::newRow("word with macros") << u"essay.docm"_s << false;
    QTest::newRow("old word") << u"essay.doc"_s << false;
    QTest::newRow("excel with macros") << u"sums.xlsm"_s << false;
    QTest::newRow("program") << u"setup.exe"_s << false;
    QTest::newRow("program behind a pdf") << u"report.pdf.exe"_s << false;
    QTest::newRow("pdf behind a program") << u"report.exe.pdf"_s << true;
    QTest::newRow("script") << u"macro.vbs"_s << false;
    QTest::newRow("shortcut") << u"link.lnk"_s << false;
    QTest::newRow("archive") << u"work.zip"_s << false;
    QTest::newRow("disk image") << u"disk.iso"_s << false;
    QTest::newRow("web page") << u"page.html"_s << false;
    QTest::newRow("vector picture with scripts") << u"logo.svg"_s << false;
    QTest::newRow("table") << u"marks.csv"_s << false;
    QTest::newRow("no extension") << u"README"_s << false;
    QTest::newRow("dot file") << u".env"_s << false;
}

void TestDownload::openedDirectly()
{
    QFETCH(QString, name);
    QFETCH(bool, opens);
    QCOMPARE(opensDirectly(name), opens);
}

// ---- downloading -------------------------------------------------------------------------

void TestDownload::savesIntoDownloads_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("saved"); // one download per entry, in order
    QTest::addColumn<bool>("opens");        // opened, or only its folder shown
    QTest::newRow("report three times")
        << u"report.pdf"_s << QStringList{u"report.pdf"_s, u"report (1).pdf"_s, u"report (2).pdf"_s}
        << true;
    QTest::newRow("two dots") << u"a.b.c"_s << QStringList{u"a.b.c"_s, u"a.b (1).c"_s} << false;
    QTest::newRow("dot file") << u".env"_s << QStringList{u".env"_s, u".env (1)"_s} << false;
    QTest::newRow("no dot") << u"README"_s << QStringList{u"README"_s, u"README (1)"_s} << false;
    QTest::newRow("question and colon")
        << u"Q1: plan?.docx"_s << QStringList{u"Q1_ plan_.docx"_s} << true;
    QTest::newRow("parent folder") << u"../x"_s << QStringList{u".._x"_s, u". (1)._x"_s} << false;
    QTest::newRow("parent folder, backslash") << u"..\\x"_s << QStringList{u".._x"_s} << false;
    QTest::newRow("device") << u"CON"_s << QStringList{u"_CON"_s, u"_CON (1)"_s} << false;
    QTest::newRow("dots only") << u".."_s << QStringList{u"download"_s, u"download (1)"_s} << false;
    QTest::newRow("control characters") << u"a\u0001\n.txt"_s << QStringList{u"a__.txt"_s} << true;
    const QString cut = QString(196, u'a');
    QTest::newRow("300 characters")
        << longName() << QStringList{cut + u".pdf"_s, cut + u" (1).pdf"_s} << true;
}

void TestDownload::savesIntoDownloads()
{
    QFETCH(QString, name);
    QFETCH(QStringList, saved);
    QFETCH(bool, opens);
    QStringList paths;
    for (qsizetype n = 0; n < saved.size(); ++n) {
        const QString notice = download(fileRecord(name, u"/api/v1/files/7"_s));
        const QString path = QDir(downloadsDir()).filePath(saved[n]);
        QCOMPARE(notice, u"Saved to "_s + QDir::toNativeSeparators(path));
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        QCOMPARE(QFileInfo(path).canonicalPath(), QFileInfo(downloadsDir()).canonicalFilePath());
        paths << path;
    }
    // Each file holds its own download: nothing was overwritten, nothing else was left behind.
    for (qsizetype n = 0; n < paths.size(); ++n) {
        QFile file(paths[n]);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("content ") + QByteArray::number(n + 1));
    }
    QStringList expected = saved;
    expected.sort();
    QCOMPARE(downloadsListing(), expected);
    QCOMPARE(QDir(m_platform->dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{u"Downloads"_s});
    QStringList opened;
    for (const QString &path : std::as_const(paths))
        opened << (opens ? path : QFileInfo(path).absolutePath());
    QCOMPARE(m_platform->opener->files, opened);
    // The "/api/v1" of the url is not requested twice.
    // (The server records a request just after answering it.)
    QTRY_COMPARE(m_server->count(), saved.size());
    QCOMPARE(m_server->requests().first().path, std::string("/api/v1/files/7"));
}

// A link planted under the name is a name taken: it is neither followed nor replaced.
void TestDownload::plantedLinkIsNotFollowed()
{
    QVERIFY(QDir().mkpath(downloadsDir()));
    const QString outside = m_platform->dir.path() + u"/outside.pdf"_s;
    if (!QFile::link(outside, downloadsDir() + u"/report.pdf"_s))
        QSKIP("symbolic links are not available here");
    const QString notice = download(fileRecord(u"report.pdf"_s, u"/files/1"_s));
    QCOMPARE(notice,
             u"Saved to "_s + QDir::toNativeSeparators(downloadsDir() + u"/report (1).pdf"_s));
    QVERIFY(!QFileInfo::exists(outside));
    QVERIFY(QFileInfo(downloadsDir() + u"/report.pdf"_s).isSymLink());

    // A link to a file that exists: the file keeps what it held.
    const QString kept = m_platform->dir.path() + u"/kept.txt"_s;
    QFile keptFile(kept);
    QVERIFY(keptFile.open(QIODevice::WriteOnly));
    keptFile.write("mine");
    keptFile.close();
    QVERIFY(QFile::link(kept, downloadsDir() + u"/notes.txt"_s));
    QCOMPARE(download(fileRecord(u"notes.txt"_s, u"/files/2"_s)),
             u"Saved to "_s + QDir::toNativeSeparators(downloadsDir() + u"/notes (1).txt"_s));
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), QByteArray("mine"));
}

void TestDownload::noDownloadsFolderUsesAPrivateFolder()
{
    m_platform->folders->hasDownloads = false;
    const QString notice = download(fileRecord(u"report.pdf"_s, u"/files/1"_s));
    const QString folder = m_platform->folders->root + u"/support/Downloads"_s;
    const QString path = folder + u"/report.pdf"_s;
    QCOMPARE(notice, u"Saved to "_s + QDir::toNativeSeparators(path));
    QVERIFY(QFileInfo::exists(path));
    // Only its owner can look into it: not the shared temporary folder.
    QCOMPARE(QFileInfo(folder).permissions() &
                 (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
             QFileDevice::Permissions());
    QVERIFY(!QFileInfo::exists(m_platform->folders->root + u"/tmp/report.pdf"_s));
    QCOMPARE(m_platform->opener->files, QStringList{path});
    QVERIFY(!QFileInfo::exists(downloadsDir()));
    QTRY_COMPARE(m_server->count(), 1);
    QCOMPARE(m_server->requests().first().path, std::string("/api/v1/files/1"));
}

void TestDownload::notOnTheListIsShownInItsFolder()
{
    const QString saved[] = {u"setup.EXE"_s, u"run.cmd. ."_s, u"work.zip"_s, u"essay.docm"_s};
    for (const QString &name : saved) {
        const QString notice = download(fileRecord(name, u"/files/2"_s));
        QVERIFY2(notice.startsWith(u"Saved to "_s), qPrintable(notice));
    }
    QCOMPARE(downloadsListing(),
             (QStringList{u"essay.docm"_s, u"run.cmd"_s, u"setup.EXE"_s, u"work.zip"_s}));
    // None of them is opened: each time the Downloads folder is shown instead.
    QCOMPARE(m_platform->opener->files,
             QStringList(4, QFileInfo(downloadsDir() + u"/x"_s).absolutePath()));
}

void TestDownload::failedDownloadWritesNothing()
{
    const QString notice = download(fileRecord(u"report.pdf"_s, u"/missing"_s));
    QCOMPARE(notice, u"That file is no longer there."_s);
    QCOMPARE(downloadsListing(), QStringList());
    QVERIFY(m_platform->opener->files.isEmpty());

    // Offline: the Api's message, nothing written either.
    Api offline(u"http://127.0.0.1:1"_s);
    await(downloadFile(m_page, offline, fileRecord(u"report.pdf"_s, u"/files/1"_s)));
    auto *text = m_window->findChild<QLabel *>(u"toast-text"_s);
    QVERIFY(text);
    QCOMPARE(text->text(), messages::offline);
    QCOMPARE(downloadsListing(), QStringList());
}

void TestDownload::unwritableFolderShowsTheSaveNotice()
{
    // A plain file where the Downloads folder should be: nothing can be written into it.
    QFile blocker(downloadsDir());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString notice = download(fileRecord(u"report.pdf"_s, u"/files/1"_s));
    QCOMPARE(notice, u"Could not save the file to your Downloads folder."_s);
    QVERIFY(m_platform->opener->files.isEmpty());
    QCOMPARE(QDir(m_platform->dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{u"Downloads"_s});
}

void TestDownload::pageGoneStillSavesWithoutNotice()
{
    auto task = downloadFile(m_page, *m_api, fileRecord(u"report.pdf"_s, u"/files/1"_s));
    delete m_page; // the page closes while the request runs
    m_page = nullptr;
    await(std::move(task));
    QVERIFY(!m_window->findChild<QWidget *>(u"toast"_s));
    QCOMPARE(downloadsListing(), QStringList{u"report.pdf"_s});
    QCOMPARE(m_platform->opener->files.size(), 1);
}

// Every saved file, opened or not, is marked with the address it came from (a url with or
// without the leading "/api/v1" is fetched from the API either way) while it is still its part
// file, whole, before it has a name anything could open; a failed download marks nothing. A
// file whose mark could not be written is never opened: its folder is shown.
void TestDownload::savedFilesAreMarkedBeforeOpening()
{
    auto recorder = std::make_unique<MarkRecorder>();
    MarkRecorder *seen = recorder.get();
    platform::setUrlOpener(std::move(recorder));
    download(fileRecord(u"report.pdf"_s, u"/api/v1/files/7"_s));
    download(fileRecord(u"setup.exe"_s, u"/files/8"_s));
    download(fileRecord(u"gone.pdf"_s, u"/missing"_s));

    const QString folder = downloadsDir();
    const QString origin = m_server->origin();
    QCOMPARE(seen->marked.size(), 2);
    const QUrl sources[] = {QUrl(origin + u"/api/v1/files/7"_s),
                            QUrl(origin + u"/api/v1/files/8"_s)};
    for (int n = 0; n < 2; ++n) {
        const MarkRecorder::Mark &mark = seen->marked[n];
        QCOMPARE(mark.source, sources[n]);
        QCOMPARE(QFileInfo(mark.path).absolutePath(), QFileInfo(folder).absoluteFilePath());
        QVERIFY2(QFileInfo(mark.path).fileName().endsWith(u".part"_s), qPrintable(mark.path));
        QVERIFY(!QFileInfo::exists(mark.path)); // it took its name afterwards
        QCOMPARE(mark.content, QByteArray("content ") + QByteArray::number(n + 1));
    }
    // The program is not opened: its folder is shown.
    QCOMPARE(seen->opened, (QStringList{folder + u"/report.pdf"_s, folder}));

    // A mark that could not be written: the file is saved but only shown in its folder.
    seen->fails = true;
    seen->opened.clear();
    QCOMPARE(download(fileRecord(u"notes.pdf"_s, u"/files/9"_s)),
             u"Saved to "_s + QDir::toNativeSeparators(folder + u"/notes.pdf"_s));
    QVERIFY(QFileInfo::exists(folder + u"/notes.pdf"_s));
    QCOMPARE(seen->opened, QStringList{folder});
}

namespace {

// The part files in `folder`: a download's content before it has its name.
QStringList partFiles(const QString &folder)
{
    return QDir(folder).entryList({u".korvid-*.part"_s}, QDir::Files | QDir::Hidden);
}

} // namespace

// A download is written to its part file as it arrives; a second press on the same file
// while it runs shows that download and starts nothing; it ends as one whole file.
void TestDownload::secondPressShowsTheRunningDownload()
{
    m_server->gate.close();
    const Record file = fileRecord(u"big.pdf"_s, u"/held"_s);
    auto first = downloadFile(m_page, *m_api, file);
    QVERIFY(m_server->gate.waitUntilHeld(1));
    QTRY_COMPARE(partFiles(downloadsDir()).size(), 1);
    const QString part = downloadsDir() + u'/' + partFiles(downloadsDir()).first();
    QTRY_VERIFY(QFileInfo(part).size() >= 64 * 1024); // on disk before the end
    TransferWatch *watch = runningDownload(*m_api, file.value(u"url"_s).toString());
    QVERIFY(watch);
    QTRY_COMPARE(watch->total(), qint64(heldSize));

    QCOMPARE(download(file), u"Already downloading big.pdf (25 %)."_s);
    m_server->gate.open();
    await(std::move(first));
    QCOMPARE(downloadsListing(), QStringList{u"big.pdf"_s});
    QCOMPARE(QFileInfo(downloadsDir() + u"/big.pdf"_s).size(), qint64(heldSize));
    QCOMPARE(m_server->count(), 1);
    QVERIFY(!runningDownload(*m_api, file.value(u"url"_s).toString()));
}

// The chip of a file that downloads shows how far it has come and offers "Cancel", which stops
// the transfer and leaves nothing behind; a chip made while it runs follows it too.
void TestDownload::chipShowsProgressAndCancelRemovesThePart()
{
    m_server->gate.close();
    const Record file = fileRecord(u"big.pdf"_s, u"/held"_s);
    auto *chips = new FileChips(*m_api, {file}, {}, {}, m_page);
    chips->show();
    assignments::Chip *chip = chips->chips().first();
    QVERIFY(!chip->cancelControl()->isVisible());
    QTest::mouseClick(chip, Qt::LeftButton);
    QVERIFY(m_server->gate.waitUntilHeld(1));
    QTRY_VERIFY(chip->cancelControl()->isVisible());
    QTRY_VERIFY2(chip->accessibleName().endsWith(u", downloading 25 % of 256 KB"_s),
                 qPrintable(chip->accessibleName()));
    QCOMPARE(partFiles(downloadsDir()).size(), 1);

    // Chips made again (a page that rebuilds) show the same download.
    auto *again = new FileChips(*m_api, {file}, {}, {}, m_page);
    again->show();
    QVERIFY(again->chips().first()->followed() == chip->followed());
    QVERIFY(again->chips().first()->cancelControl()->isVisible());

    QTest::mouseClick(again->chips().first()->cancelControl(), Qt::LeftButton);
    QTRY_VERIFY(!runningDownload(*m_api, file.value(u"url"_s).toString()));
    QTRY_VERIFY(!chip->cancelControl()->isVisible());
    QCOMPARE(chip->accessibleName(), chip->text());
    m_server->gate.open();
    QCOMPARE(partFiles(downloadsDir()), QStringList());
    QCOMPARE(downloadsListing(), QStringList());
    QVERIFY(m_platform->opener->files.isEmpty());
    auto *text = m_window->findChild<QLabel *>(u"toast-text"_s);
    QVERIFY(text);
    QCOMPARE(text->text(), messages::transferCancelled);
}

QTEST_MAIN(TestDownload)
#include "tst_download.moc"
