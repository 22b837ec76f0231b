/*
 * Decides from a file's name whether a file named on the command line, handed over by a later
 * start or dropped on the window is imported or opened as a log, and shows it in a log window.
 * Before opening, a window already on that file is brought forward instead, including the realtime
 * window whose document was read from it. Each read or imported document is handed to a new
 * file-mode log window that owns it, and a log opened from a file joins the recent-file list when
 * one is set.
 */
#include "platform/StringTable.h"
#include "app/FileOpening.h"

#include "acquisition/Q32Import.h"
#include "app/LogWindowWiring.h"
#include "document/LogDocument.h"
#include "files/DifLog.h"
#include "files/LogFile.h"
#include "files/SafeWrite.h"
#include "fileswidgets/FileDialogs.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/AsciiText.h"
#include "platform/MessageSink.h"

namespace tq {

namespace {

// A file window that became the realtime one is open on its file all the same.
bool RealtimeWindowOn(const std::string& path) {
    CLogGraphDlg* w = LogWindows().realtime;
    // Paths are compared in canonical form, so a relative path and an absolute path to the same
    // file match.
    return w && !w->Document()->filePath.empty() && CanonicalPath(w->Document()->filePath) == CanonicalPath(path);
}

bool RaiseRealtimeWindowOn(const std::string& path) {
    if (!RealtimeWindowOn(path)) return false;
    CLogGraphDlg* w = LogWindows().realtime;
    w->showNormal();
    w->raise();
    w->activateWindow();
    return true;
}

} // namespace

FileAction CommandLineFileAction(const std::string& path) {
    return EndsWithNoCase(path, ".q32") ? FileAction::Import : FileAction::Open;
}

FileAction HandedOverFileAction(const std::string& path) {
    // The suffix is matched without its dot, so any name ending in "q32" imports, not only ".q32".
    return EndsWithNoCase(path, "q32") ? FileAction::Import : FileAction::Open;
}

FileAction DroppedFileAction(const std::string& path) {
    if (EndsWithNoCase(path, ".q32")) return FileAction::Import;
    if (EndsWithNoCase(path, ".dif") || EndsWithNoCase(path, ".log")) return FileAction::Open;
    return FileAction::Ignore;
}

LogReaderKind ReaderForLogFile(const std::string& path) {
    if (EndsWithNoCase(path, "dif")) return LogReaderKind::Dif;
    if (EndsWithNoCase(path, "log")) return LogReaderKind::Log;
    return LogReaderKind::None;
}

std::string TwinLogPath(const std::string& q32Path) {
    if (q32Path.size() < 3) return q32Path;
    // The last three characters become "log", e.g. "run.q32" gives "run.log"; a name shorter than
    // three characters comes back unchanged.
    return q32Path.substr(0, q32Path.size() - 3) + "log";
}

CLogGraphDlg* FileOpening::ShowFileWindow(std::unique_ptr<CLogDocument> doc, const std::string& path) {
    // The window takes ownership of the released document.
    auto* w = new CLogGraphDlg(doc.release(), LogWindowList::File, path.c_str(), m_owner);
    w->OnInitDialog();
    // A log with the live channels opened while the chain is online becomes
    // the realtime window: the acquisition thread records into it.
    if (LogWindows().realtime == w) RegisterRealtimeLogWindow(w);
    w->show();
    // Called for realtime and file windows alike.
    if (windowShown) windowShown(w);
    return w;
}

CLogGraphDlg* FileOpening::OpenLogFile(const std::string& path) {
    // A null return covers both a window brought forward and a read that failed or found no
    // reader.
    if (CLogGraphDlg::RaiseIfOpen(path, 0, 1) || RaiseRealtimeWindowOn(path)) return nullptr;
    std::unique_ptr<CLogDocument> doc;
    switch (ReaderForLogFile(path)) {
    case LogReaderKind::Dif:
        // The progress dialog exists only while the DIF import runs.
        if (CLoadingLogDlg progress(m_owner); ImportDifLog(doc, path, &progress) != 0) return nullptr;
        break;
    case LogReaderKind::Log:
        if (CLogFileReader().ReadLog(path, doc) != 0) return nullptr;
        break;
    case LogReaderKind::None:
        // No reader knows the file: say so rather than doing nothing.
        ShowFileMessage(kStrIncompatibleFile, path);
        return nullptr;
    }
    if (!doc) return nullptr;
    CLogGraphDlg* w = ShowFileWindow(std::move(doc), path);
    // Only a log that was read and shown is added to the recent files.
    if (m_recent) AddRecentFile(*m_recent, &path);
    return w;
}

bool FileOpening::IsOpen(const std::string& path) {
    return CLogGraphDlg::RaiseIfOpen(path, 0, 0) || RealtimeWindowOn(path);
}

CLogGraphDlg* FileOpening::ImportLoggerFile(const std::string& path) {
    std::unique_ptr<CLogDocument> doc = ImportQ32Log(path);
    if (!doc) return nullptr;
    // The window is named after the path the import set, not the .q32 path; it is copied before
    // the document is moved away.
    const std::string name = doc->filePath;
    return ShowFileWindow(std::move(doc), name);
}

void FileOpening::OnOpenFileAtom(const std::string& path) {
    // An empty path returns here without opening or importing anything.
    if (path.empty()) return;
    if (HandedOverFileAction(path) == FileAction::Import) {
        const std::string twin = TwinLogPath(path);
        // A .q32 whose twin log is already open brings that window forward instead of being
        // imported again.
        if (!CLogGraphDlg::RaiseIfOpen(twin, 0, 1) && !RaiseRealtimeWindowOn(twin)) ImportLoggerFile(path);
        return;
    }
    OpenLogFile(path);
}

void FileOpening::OnDropFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        switch (DroppedFileAction(path)) {
        case FileAction::Import: ImportLoggerFile(path); break;
        case FileAction::Open: OpenLogFile(path); break;
        case FileAction::Ignore: break;
        }
    }
}

void FileOpening::OpenCommandLineFile(const std::string& path) {
    if (path.empty()) return;
    if (CommandLineFileAction(path) == FileAction::Import)
        ImportLoggerFile(path);
    else
        OpenLogFile(path);
}

} // namespace tq
