#pragma once
// One running Trakmere3 per user. The first start listens on a local socket
// named after the "Trakmere2Semaphore" marker; a later start hands the file
// it was given (as an absolute path) to the first one and ends.

#include <QLocalServer>
#include <QObject>
#include <functional>
#include <memory>
#include <string>

namespace tq {

class SingleInstance : public QObject {
public:
    // name: the socket's base name; the user id is added.
    explicit SingleInstance(const std::string& name = "Trakmere2Semaphore");
    ~SingleInstance() override;

    // True when this process is the first; false when another one answers.
    bool Listen();
    // From a later start: hands the path (made absolute) to the running one.
    // False when nobody answered within the time.
    bool HandOver(const std::string& path, int timeoutMs = 3000);

    // Called on the first instance for each handed-over path ("" when the
    // later start named no file: then the window should only come forward).
    std::function<void(const std::string&)> onHandOver;

    const QString& ServerName() const { return m_name; }

private:
    void OnConnection();
    QString m_name;
    std::unique_ptr<QLocalServer> m_server;
};

// The path as the first instance should open it: absolute, from the later start's working folder.
std::string AbsolutePath(const std::string& path);

} // namespace tq
