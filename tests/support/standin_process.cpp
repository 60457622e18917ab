#include "standin_process.h"

#include <QElapsedTimer>
#include <QRegularExpression>

namespace korvid::test {

StandinProcess::StandinProcess(const QStringList &extraArguments)
{
    const QString binary = qEnvironmentVariable("KORVID_STANDIN");
    if (binary.isEmpty()) {
        m_problem = QStringLiteral("KORVID_STANDIN is not set");
        return;
    }
    m_process.start(binary, QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                        QStringLiteral("--seed"), QStringLiteral("7")} +
                                extraArguments);
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    // Each pass waits at most 200 ms for output. A process that is quiet but still alive keeps the
    // loop going, and one that has exited ends it at once.
    while (timer.elapsed() < 30000 && !out.contains('\n')) {
        if (!m_process.waitForReadyRead(200) && m_process.state() == QProcess::NotRunning)
            break;
        out += m_process.readAllStandardOutput();
    }
    static const QRegularExpression listening(
        QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+)"));
    const QRegularExpressionMatch match = listening.match(QString::fromUtf8(out));
    // Without a match, the problem holds both output streams, so a failing test shows what the
    // service printed.
    if (match.hasMatch())
        m_origin = match.captured(1);
    else
        m_problem = QStringLiteral("the stand-in did not start: ") + QString::fromUtf8(out) +
                    QString::fromUtf8(m_process.readAllStandardError());
}

StandinProcess::~StandinProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        // The process is killed, not asked to stop, and waited for so it does not outlive the
        // test.
        m_process.kill();
        m_process.waitForFinished();
    }
}

} // namespace korvid::test
