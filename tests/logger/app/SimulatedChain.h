#pragma once
// Trakmere3's surroundings for end-to-end tests: scratch registry and
// settings folders, headless messages, and the chain simulator on a
// pseudo-terminal that the program autoconnects to on port 1.
#include <gtest/gtest.h>

#include <QProcess>
#include <cstdlib>
#include <string>

#include "app/Settings.h"
#include "platform/RegistryKey.h"

namespace tqtest {

inline std::string Bin(const std::string& rel) { return std::string(std::getenv("TRAKMERE_BINARY_DIR")) + "/" + rel; }

// Use with ASSERT_NO_FATAL_FAILURE.
inline void StartSimulatedChain(QProcess& sim, const std::string& registryDir, const std::string& settingsDir) {
    setenv("TRAKMERE_REGISTRY_DIR", registryDir.c_str(), 1);
    setenv("TRAKMERE_SETTINGS_DIR", settingsDir.c_str(), 1);
    setenv("TRAKMERE_HEADLESS_MESSAGES", "1", 1);
    sim.start(QString::fromStdString(Bin("tools/znxsim/znxsim")), {"--pty"});
    ASSERT_TRUE(sim.waitForStarted(5000));
    std::string pty;
    while (pty.empty() && sim.waitForReadyRead(5000))
        while (sim.canReadLine()) {
            QByteArray line = sim.readLine().trimmed();
            if (line.startsWith("PTY ")) pty = line.mid(4).toStdString();
        }
    ASSERT_FALSE(pty.empty());
    setenv("TRAKMERE_COMPORTS", ("1=" + pty).c_str(), 1);
    {
        tq::RegistryKey key;
        ASSERT_TRUE(key.Create(tq::SettingsKeyName()));
    }
    ASSERT_TRUE(tq::WriteSettingInt("default_ser_port", 1));
    ASSERT_TRUE(tq::WriteSettingByte("autoconnect", 1));
}

} // namespace tqtest
