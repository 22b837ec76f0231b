#pragma once
// Files given to Trakmere3 (on its command line, handed over by a later
// start, dropped on the dashboard) opened into file log windows, or imported
// when they are GK-32 logger files.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "settings/Settings.h"

class QWidget;

namespace tq {

class CLogDocument;
class CLogGraphDlg;

enum class FileAction { Ignore, Import, Open };

// The file named on the command line: ".q32" (any case) is imported, anything else opened.
FileAction CommandLineFileAction(const std::string& path);
// A path handed over by a later start: one ending in "q32" (any case) is imported, anything else opened.
FileAction HandedOverFileAction(const std::string& path);
// A dropped file: ".q32" imported, ".dif" or ".log" opened (any case), others ignored.
FileAction DroppedFileAction(const std::string& path);

// The reader of a log, chosen by the path's last three characters (any case).
enum class LogReaderKind { None, Dif, Log };
LogReaderKind ReaderForLogFile(const std::string& path);

// The name under which an imported logger file is open: its last three characters made "log".
std::string TwinLogPath(const std::string& q32Path);

// The dashboard's file opening. The recent files are the program's list,
// stored at exit.
class FileOpening {
public:
    FileOpening(QWidget* owner, std::array<std::string, kRecentFiles>* recentFiles)
        : m_owner(owner), m_recent(recentFiles) {}

    // A log already open in a file window comes forward; otherwise the log is
    // read (a failure is reported by the reader and nothing more happens), a
    // file window shows it and the path heads the recent files. The new
    // window, nullptr otherwise.
    CLogGraphDlg* OpenLogFile(const std::string& path);
    // A GK-32 logger file imported into a new file window; nullptr when the
    // import failed (the user was told why).
    CLogGraphDlg* ImportLoggerFile(const std::string& path);
    // The log is open in a window: a file window, or the realtime window a
    // file window became.
    static bool IsOpen(const std::string& path);

    // A path handed over by a later start: a ".q32" whose ".log" twin is open
    // only raises that window.
    void OnOpenFileAtom(const std::string& path);
    void OnDropFiles(const std::vector<std::string>& paths);
    void OpenCommandLineFile(const std::string& path);

    // Told of every window this opened (the dashboard lists it under "Logs").
    std::function<void(CLogGraphDlg*)> windowShown;

private:
    CLogGraphDlg* ShowFileWindow(std::unique_ptr<CLogDocument> doc, const std::string& path);

    QWidget* m_owner;
    std::array<std::string, kRecentFiles>* m_recent;
};

} // namespace tq
