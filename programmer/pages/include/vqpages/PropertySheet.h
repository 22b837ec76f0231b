#pragma once
// The programmer's property sheet: tabs of pages, an information dialog
// attached inside the shown page's frame, and OK / Cancel (Close) buttons. A page may refuse to
// be left: the sheet asks the current page before another tab is shown and
// before the sheet closes, and keeps the page when it refuses.

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QBoxLayout;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace tq {
class ScopedMessageSink;
}

namespace vq {

struct ChainDevice;
class Csheet;

class CPropertyPage : public QWidget {
public:
    explicit CPropertyPage(const QString& caption = {});
    // Called when the page becomes the shown one; false keeps the old one.
    virtual bool OnSetActive() { return true; }
    // Called before the page is left or the sheet closes; false keeps it.
    virtual bool OnKillActive() { return true; }
    // Settings loaded from a file for this page's device (input pages).
    virtual void ApplySettingsRecord(const ChainDevice&) {}
    // Whether the page edits settings read when the device was found; such a
    // page stays read-only when that read failed.
    virtual bool UsesDownloadedSettings() const { return true; }
    // The room the largest dialog this page attaches below the pages needs;
    // the sheet keeps it from the start, so no tab changes the sheet's size.
    virtual QSize LargestInfoDialog() { return {}; }

    const QString& Caption() const { return m_caption; }
    void SetCaption(const QString& caption) { m_caption = caption; }
    Csheet* Sheet() const { return m_sheet; }
    // Where the sheet puts the dialog it attaches to this page; none until asked.
    const QWidget* InfoDialogPlace() const { return m_infoPlace; }

protected:
    // Puts the place of the dialog the sheet attaches to this page into the
    // page's own layout; a page that does not say where has it below its
    // controls, inside its frame.
    void PlaceInfoDialogIn(QBoxLayout* layout);

private:
    friend class Csheet;
    // The place, made at the first call; its room grows with what it held.
    QWidget* InfoPlace();
    QString m_caption;
    Csheet* m_sheet = nullptr;
    QWidget* m_infoPlace = nullptr;
    bool m_infoPlaced = false;
};

class Csheet : public QDialog {
public:
    Csheet(int captionId, QWidget* parent = nullptr, int firstPage = 0);
    ~Csheet() override;

    void AddPage(CPropertyPage* page);
    int PageCount() const { return int(m_pages.size()); }
    CPropertyPage* Page(int i) const;
    CPropertyPage* ActivePage() const { return Page(m_active); }
    int ActiveIndex() const { return m_active; }
    // Leaves the current page (when it agrees) and shows another; false when refused.
    bool SetActivePage(int index);

    // The Cancel button becomes Close.
    void CancelToClose();
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    // The information dialog shown in the current page's frame; the sheet owns it.
    void AttachInfoDialog(QWidget* dialog);
    QWidget* InfoDialog() const { return m_info; }
    void CloseInfoDialog();
    void PlaceInfoDialog(int flag);

    int exec() override;
    void done(int result) override;
    // The user asked to leave while a write ran: the sheet closes once it has
    // ended, and starts no poll of the device meanwhile.
    bool Leaving() const { return m_closeAfterWrite.has_value(); }
    // A write (a handler's whole run) is in progress.
    bool Writing() const { return m_writes > 0; }
    // The user has left: from the close until the sheet goes (its closing
    // commands still to send), nothing but those commands reaches the device.
    bool Closed() const { return m_closed; }
    void setVisible(bool visible) override;

    // The running sheet, through which pages reach the information dialog.
    static Csheet* Current();
    static void SetCurrent(Csheet* sheet);

private:
    class Tabs;
    friend class Tabs;
    friend class DeviceWrite;
    // The writes running now, nested ones included; the last to end lets a
    // close asked for meanwhile go on.
    void WriteStarts();
    void WriteEnded();
    void CloseAfterWrite(int result);
    void EndStop();
    class StopMessages;
    void OnTabChanged(int index);
    // The page's place for the information dialog never shrinks below this size.
    static void KeepRoomFor(CPropertyPage* page, const QSize& size);
    // From the close until exec returns, the handlers still running for the
    // closed sheet reach neither the device nor the user.
    void Quieten();
    void Unquieten();
    class QuietMessages;

    std::vector<CPropertyPage*> m_pages;
    Tabs* m_tabs = nullptr;
    QWidget* m_info = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    int m_firstPage = 0;
    int m_active = -1;
    bool m_switching = false;
    bool m_closing = false;
    bool m_leaveUnasked = false;
    bool m_closed = false;
    int m_writes = 0;
    std::optional<int> m_closeAfterWrite;
    std::unique_ptr<StopMessages> m_stopMessages;
    std::unique_ptr<tq::ScopedMessageSink> m_showingStopMessages;
    std::unique_ptr<QuietMessages> m_quietMessages;
    std::unique_ptr<tq::ScopedMessageSink> m_quiet;
};

// A run of commands that changes the device's settings or what it shows
// (a colour lit for a moment), with what its handler tells the user of the
// outcome; a handler holds it to its return, over the reads that follow its
// writes. The running sheet does not close in its middle, which would leave
// the device half-programmed or lit: Close, Escape or the window's close
// button meanwhile close the sheet once the outermost write has ended and
// control is back in the event loop, never inside a wait of the handler. Until then a silent device stops the write at its first
// unanswered command, and the user hears of it before the sheet goes.
class DeviceWrite {
public:
    DeviceWrite();
    ~DeviceWrite();
    DeviceWrite(const DeviceWrite&) = delete;
    DeviceWrite& operator=(const DeviceWrite&) = delete;

private:
    QPointer<Csheet> m_sheet;
};

// What the sheet says when a write it was asked to close in stopped at a
// silent device and the write's handler said nothing of it.
extern const char* const kWriteNotAnswered;

// Text of the string table (Windows-1252) as a QString.
QString Str(int id);

} // namespace vq
