// Every screen at every window width, with the demo data and with the stress data (names and
// titles of 200 characters with an unbroken word, notes with line breaks, 13-digit amounts,
// optional members left out): nothing cut without an ellipsis, nothing outside its parent, no
// page wider than its view, no two widgets of a layout on top of each other. Each screen is
// reached once per data set and looked at across all widths. The stress pictures at the
// narrowest and the widest width go into the gallery (layout/).
#include "layout_check.h"
#include "main.h"
#include "screen_visits.h"
#include "standin_app.h"
#include "standin_process.h"
#include "testkit.h"

#include <QDir>
#include <QLabel>
#include <QtTest>
#include <memory>

using namespace korvid;
using namespace korvid::test;
using namespace Qt::StringLiterals;

namespace {

constexpr int kWidths[] = {760, 900, 999, 1000, 1200, 1330, 1600, 1920};
constexpr int kHeight = 820;

QString fileName(const char *screen, int width)
{
    QString name = QString::fromLatin1(screen);
    name.replace(u' ', u'-');
    return u"stress-%1-%2.png"_s.arg(name).arg(width);
}

} // namespace

class TestLayout : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        initApplication();
        m_demo = std::make_unique<StandinProcess>();
        QVERIFY2(m_demo->isRunning(), qPrintable(m_demo->problem()));
        m_stress = std::make_unique<StandinProcess>(QStringList{u"--stress"_s});
        QVERIFY2(m_stress->isRunning(), qPrintable(m_stress->problem()));
    }
    void cleanupTestCase()
    {
        m_demo.reset();
        m_stress.reset();
    }

    void everyWidth_data();
    void everyWidth();
    void checkerFindsFaults();

private:
    std::unique_ptr<StandinProcess> m_demo;
    std::unique_ptr<StandinProcess> m_stress;
};

void TestLayout::everyWidth_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("stress");
    for (bool stress : {false, true}) {
        for (int n = 0; n < screenVisits().size(); ++n) {
            const QByteArray row =
                (stress ? "stress: " : "demo: ") + QByteArray(screenVisits().at(n).name);
            QTest::newRow(row.constData()) << n << stress;
        }
    }
}

void TestLayout::everyWidth()
{
    QFETCH(int, index);
    QFETCH(bool, stress);
    const ScreenVisit &screen = screenVisits().at(index);
    StandinApp run(stress ? *m_stress : *m_demo, QSize(1280, kHeight));
    QVERIFY2(run.visit(screen), qPrintable(run.problem()));
    const QString pictures = galleryDir().isEmpty() ? QString() : galleryDir() + u"/layout"_s;
    if (stress && !pictures.isEmpty())
        QDir().mkpath(pictures);
    QStringList problems;
    for (int width : kWidths) {
        run.window()->resize(width, kHeight);
        settleLayout(run.window());
        for (const QString &problem : layoutProblems(run.window()))
            problems << u"%1 at %2 px: %3"_s.arg(QString::fromLatin1(screen.name))
                            .arg(width)
                            .arg(problem);
        if (stress && !pictures.isEmpty() && (width == kWidths[0] || width == 1920))
            run.window()->grab().save(pictures + u'/' + fileName(screen.name, width));
    }
    // Every problem on a line of its own: a failure message is cut after a few lines.
    for (const QString &problem : std::as_const(problems))
        qWarning().noquote() << problem;
    QVERIFY2(problems.isEmpty(),
             qPrintable(u"%1 problems (each above), the first: %2"_s.arg(problems.size())
                            .arg(problems.value(0))));
}

void TestLayout::checkerFindsFaults()
{
    // Every kind of fault the check names, beside its sound form.
    QWidget window;
    window.resize(400, 300);
    auto *cut = new QLabel(u"A figure that is wider than its label"_s, &window);
    cut->setObjectName(u"cut"_s);
    cut->setGeometry(0, 0, 60, 30);
    auto *fits = new QLabel(u"Fits"_s, &window);
    fits->setObjectName(u"fits"_s);
    fits->setGeometry(0, 40, 200, 30);
    auto *lines = new QLabel(u"one\ntwo\nthree\nfour"_s, &window);
    lines->setObjectName(u"lines"_s);
    lines->setGeometry(0, 80, 200, 20);
    auto *word = new QLabel(u"Anunbrokenwordthatcannotwrapanywhereatall"_s, &window);
    word->setObjectName(u"word"_s);
    word->setWordWrap(true);
    word->setGeometry(0, 110, 80, 200);
    auto *outside = new QWidget(&window);
    outside->setObjectName(u"outside"_s);
    outside->setGeometry(380, 0, 60, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QString all = layoutProblems(&window).join(u'\n');
    QVERIFY2(all.contains(u"cut: text cut"_s), qPrintable(all));
    QVERIFY2(!all.contains(u"fits:"_s), qPrintable(all));
    QVERIFY2(all.contains(u"lines: 4 lines"_s), qPrintable(all));
    QVERIFY2(all.contains(u"word: a word wider"_s), qPrintable(all));
    QVERIFY2(all.contains(u"outside: outside its parent"_s), qPrintable(all));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
