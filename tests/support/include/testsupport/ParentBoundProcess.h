#pragma once
// QProcess children that end with the test that started them (see
// ParentBound.h). QProcess in Qt 5 runs no code of ours in the child unless
// its class is changed, and tests hand a plain QProcess around: the child
// runs a small launcher instead, which asks for the parent's-death signal and
// then becomes the program (the request outlives exec).

#include <QProcess>
#include <QString>
#include <QStringList>
#include <unistd.h>

namespace tqtest {

// QProcess::start(program, args), the child ending with this process. Call
// it from the test's main thread.
inline void StartEndingWithParent(QProcess& process, const QString& program, const QStringList& args) {
    process.start(QString::fromUtf8(TQ_PARENT_BOUND_LAUNCHER),
                  QStringList{QString::number(::getpid()), program} + args);
}

} // namespace tqtest
