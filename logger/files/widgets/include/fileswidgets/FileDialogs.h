#pragma once
// The small dialogs the file writers and readers show while they work:
// the file being written, the overwrite question and the session progress.

#include "files/FileProgress.h"

#include <QDialog>
#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

namespace tq {

// The part of a path after its last separator ('\' or '/', searched from the
// end down to the second character) and the part before it.
void SplitFilePath(const std::string& path, std::string* folder, std::string* name);

class CWritingFileDlg : public QDialog {
    Q_OBJECT
public:
    // Shown, modeless and on top, at once.
    explicit CWritingFileDlg(QWidget* parent = nullptr);
    // The text after the last separator; a path without one leaves the text.
    void SetFileName(const std::string& path);
    QString FileNameText() const;

private:
    QLabel* m_name;
};

class CFileExistsDlg : public QDialog {
    Q_OBJECT
public:
    enum Answer { Yes = 1, Cancel = 2, YesToAll = 1212, No = 1213 };
    CFileExistsDlg(const std::string& path, QWidget* parent = nullptr);
    const std::string& fileName() const { return m_fileName; }
    const std::string& folder() const { return m_folder; }

private:
    std::string m_fileName, m_folder;
};

// The bar of the progress dialog: a black frame one pixel outside, white
// inside, filled blue from the left in proportion.
class ProgressBarPane : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBarPane(QWidget* parent = nullptr) : QWidget(parent) {}
    void SetFraction(int done, int total);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_done = 0, m_total = 0;
};

class CLoadingLogDlg : public QDialog, public FileProgress {
    Q_OBJECT
public:
    explicit CLoadingLogDlg(QWidget* parent = nullptr);

    void Prepare(int total, bool saving, bool cancelAllowed) override;
    void SetProgress(int done) override;
    void SetSession(int n) override;
    bool StopRequested() override { return stopRequested != 0; }

    int total = 0;
    int saving = 0;
    int cancelAllowed = 0;
    int stopRequested = 0;

    ProgressBarPane* Bar() const { return m_bar; }
    QString SessionText() const;
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    ProgressBarPane* m_bar;
    QLabel* m_session;
    QPushButton* m_cancel;
};

} // namespace tq
