#include "app/SingleInstance.h"

#include "platform/FilePathQt.h"
#include "platform/HandOverMessage.h"

#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace tq {

namespace {

// Instances that share a settings store are one program. A store moved
// elsewhere (tests, scripts/run's scratch store) gets its own name, so such a
// run never hands its file to the user's own Trakmere3.
QString InstanceName(const std::string& name) {
    QString n = QString::fromStdString(name) + QStringLiteral("-") + QString::number(::getuid());
    if (const char* store = std::getenv("TRAKMERE_REGISTRY_DIR"); store && *store) {
        n += QStringLiteral("-") + QString::number(qHash(QByteArray(store)), 16);
    }
    return n;
}

} // namespace

SingleInstance::SingleInstance(const std::string& name) : m_name(InstanceName(name)) {}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Listen() {
    // Ask first: listening would replace another instance's socket.
    {
        QLocalSocket probe;
        probe.connectToServer(m_name);
        if (probe.waitForConnected(500)) {
            probe.disconnectFromServer();
            return false;
        }
    }
    // Nobody answered: a socket file left is a crashed instance's.
    QLocalServer::removeServer(m_name);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_name)) {
        m_server.reset();
        return true;  // run alone rather than not at all
    }
    connect(m_server.get(), &QLocalServer::newConnection, this, [this] { OnConnection(); });
    return true;
}

void SingleInstance::OnConnection() {
    while (QLocalSocket* s = m_server->nextPendingConnection()) {
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        // At most one path of a sane length per connection.
        auto message = std::make_shared<HandOverMessage>();
        connect(s, &QLocalSocket::readyRead, this, [this, s, message] {
            const QByteArray bytes = s->readAll();
            if (message->state() != HandOverMessage::State::Reading) return;
            switch (message->Add(bytes.constData(), size_t(bytes.size()))) {
            case HandOverMessage::State::Reading: return;
            case HandOverMessage::State::Refused: s->abort(); return;
            case HandOverMessage::State::Complete: break;
            }
            s->write("1");
            s->flush();
            if (onHandOver) onHandOver(message->Path());
        });
    }
}

bool SingleInstance::HandOver(const std::string& path, int timeoutMs) {
    QLocalSocket s;
    s.connectToServer(m_name);
    if (!s.waitForConnected(timeoutMs)) return false;
    const std::string abs = path.empty() ? std::string() : AbsolutePath(path);
    s.write(QByteArray::fromStdString(abs) + '\n');
    if (!s.waitForBytesWritten(timeoutMs)) return false;
    const bool ok = s.waitForReadyRead(timeoutMs) && s.read(1) == "1";
    s.disconnectFromServer();
    return ok;
}

std::string AbsolutePath(const std::string& path) {
    // A name that is not the file system's UTF-8 (an older version's file)
    // keeps its bytes: no QString can carry them.
    if (!IsUtf8(path)) {
        if (path.front() == '/') return path;
        std::unique_ptr<char, void (*)(void*)> cwd(::getcwd(nullptr, 0), &std::free);
        return cwd ? std::string(cwd.get()) + "/" + path : path;
    }
    return PathFromQString(QFileInfo(PathToQString(path)).absoluteFilePath());
}

} // namespace tq
