#pragma once
// The stand-in service (korvid-standin, named by KORVID_STANDIN) started for one test on a free
// loopback port, for end-to-end runs of a screen against the service's own rules and demo data.
//
//     StandinProcess standin({u"--exam-seconds"_s, u"20"_s});
//     if (!standin.isRunning())
//         QSKIP("KORVID_STANDIN is not set");   // or QFAIL with standin.problem()
//     Api api(standin.origin());
//     Session session(api);
//     await(session.signIn(u"ada@demo.korvid.test"_s, StandinProcess::password));
#include <QProcess>
#include <QString>
#include <QStringList>

namespace korvid::test {

class StandinProcess {
public:
    static inline const QString password = QStringLiteral("korvid-demo-2026");
    static inline const QString code = QStringLiteral("123456");

    // Starts it with `--port 0 --seed 7` and `extraArguments`; waits until it listens.
    explicit StandinProcess(const QStringList &extraArguments = {});
    ~StandinProcess();
    StandinProcess(const StandinProcess &) = delete;
    StandinProcess &operator=(const StandinProcess &) = delete;

    bool isRunning() const { return !m_origin.isEmpty(); }
    // "http://127.0.0.1:<port>"; empty when it is not running.
    QString origin() const { return m_origin; }
    // Why it is not running (not configured, did not start, printed something else).
    QString problem() const { return m_problem; }

private:
    QProcess m_process;
    QString m_origin;
    QString m_problem;
};

} // namespace korvid::test
