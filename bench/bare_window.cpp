// The reference for the start-up benchmark: a bare Qt Widgets window of the same size that
// quits after its first painted frame (with --quit-after-first-frame).
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {
class Bare : public QWidget {
public:
    explicit Bare(bool quit)
        : m_quit(quit)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0xF6, 0xF7, 0xFB));
        if (m_quit && !m_done) {
            m_done = true;
            long maxRssKb = 0;
#ifdef Q_OS_UNIX
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            maxRssKb = usage.ru_maxrss;
#endif
            std::printf("first-frame maxrss_kb=%ld\n", maxRssKb);
            std::fflush(stdout);
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
    }

private:
    bool m_quit;
    bool m_done = false;
};
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool quit = app.arguments().contains(QStringLiteral("--quit-after-first-frame"));
    Bare window(quit);
    window.setWindowTitle(QStringLiteral("bare"));
    window.setGeometry(10, 10, 1280, 820);
    window.show();
    return app.exec();
}
