// The reference for the start-up benchmark: a bare Qt Widgets window of the same size that
// quits after its first painted frame (with --quit-after-first-frame).
#include "first_frame_report.h"

#include <QApplication>
#include <QPainter>
#include <QWidget>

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
            korvid::bench::reportFirstFrameAndQuit();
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
    korvid::bench::watchMapped();
    Bare window(quit);
    window.setWindowTitle(QStringLiteral("bare"));
    window.setGeometry(10, 10, 1280, 820);
    window.show();
    return app.exec();
}
