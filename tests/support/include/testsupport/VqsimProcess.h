#pragma once
// The vqsim program on a pseudo-terminal for end-to-end tests: started with
// the given arguments plus "--pty", stopped with the object, and killed with
// the test process should that die first. Construct it on the main thread.

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <cstdlib>
#include <string>

#include "testsupport/Deadline.h"
#include "testsupport/ParentBoundProcess.h"

namespace tqtest {

class VqsimProcess {
public:
    explicit VqsimProcess(const QStringList& args) {
        const char* bin = std::getenv("TRAKMERE_BINARY_DIR");
        StartEndingWithParent(m_process, QString(bin ? bin : ".") + "/tools/vqsim/vqsim", QStringList(args) << "--pty");
        if (!m_process.waitForStarted(kDeadlineMs)) return;
        // Its first line names the terminal; no events of the test run meanwhile.
        const QDeadlineTimer deadline(kDeadlineMs);
        while (!m_process.canReadLine() && m_process.state() != QProcess::NotRunning && !deadline.hasExpired())
            m_process.waitForReadyRead(100);
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (line.startsWith("pty ")) m_pty = line.mid(4).toStdString();
    }
    ~VqsimProcess() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) m_process.kill();
    }
    VqsimProcess(const VqsimProcess&) = delete;
    VqsimProcess& operator=(const VqsimProcess&) = delete;

    // The terminal side to open ("" when vqsim did not start).
    const std::string& Pty() const { return m_pty; }

private:
    QProcess m_process;
    std::string m_pty;
};

} // namespace tqtest
