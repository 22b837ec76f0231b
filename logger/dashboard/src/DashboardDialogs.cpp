/*
 * Builds the dashboard's small modal dialogs and file pickers. The lost-connection dialog polls a
 * supplied reader on a single-shot timer and accepts itself once a frame is read. The no-gauges
 * dialog offers automatic definition or one of at most 16 stored gauge sets, and reports the
 * choice through m_name. The skin load, skin save and background image functions remember the
 * chosen folders and file name in the current skin state for the next dialog. The about box shows
 * the program name, the build year and the version.
 */
#include "dashboard/DashboardDialogs.h"

#include <algorithm>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Cp1252Qt.h"
#include "widgetlayout/WidgetLayout.h"

namespace tq::dash {

// m_poll returns 0 when it read a frame; any other result keeps the dialog waiting.
CLostConnectionDlg::CLostConnectionDlg(QWidget* parent, std::function<int(znx::SampleFrame*)> poll)
    : QDialog(parent), m_poll(std::move(poll)) {
    setWindowTitle(QStringLiteral("Lost Connection"));
    setObjectName(QStringLiteral("LostConnection"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Lost Connection to ZNX chain. Check wiring and power"), this));
    v->addWidget(new QLabel(QStringLiteral("Attempting to reconnect"), this));
    auto* h = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    auto* disconnect = new QPushButton(QStringLiteral("Disconnect Now"), this);
    SetControlId(ok, 1);
    SetControlId(disconnect, 2);
    h->addWidget(ok);
    h->addWidget(disconnect);
    v->addLayout(h);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // The timer is stopped before rejecting, so no further poll runs once the user has chosen to
    // disconnect.
    connect(disconnect, &QPushButton::clicked, this, [this] {
        m_timer.stop();
        reject();
    });
    // The timer is single-shot and restarted only after a failed poll, so polls cannot overlap
    // even when one takes longer than kPollMs.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_timer.start(kPollMs);
}

// Each poll reads into a fresh zeroed frame. Without a poll function the dialog keeps retrying
// until the user chooses a button.
void CLostConnectionDlg::OnTimer() {
    znx::SampleFrame frame{};
    if (m_poll && m_poll(&frame) == 0) {
        accept();
        return;
    }
    m_timer.start(kPollMs);
}

// Accepting with an empty name means auto define; accepting with a name means load that gauge set.
CNoGaugesDlg::CNoGaugesDlg(QWidget* parent, const std::vector<std::string>& names) : QDialog(parent) {
    setWindowTitle(QStringLiteral("No gauges defined"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(
        QStringLiteral("No gauges defined for the current channel set. \nShould I define some automatically?"), this));
    auto* h = new QHBoxLayout;
    auto* autoDefine = new QPushButton(QStringLiteral("Auto define"), this);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    h->addWidget(autoDefine);
    h->addWidget(cancel);
    v->addLayout(h);
    auto* orLoad = new QLabel(QStringLiteral("Or load from an existing Gauge-Set?"), this);
    auto* select = new QLabel(QStringLiteral("Select existing Gauge-Set:"), this);
    m_combo = new QComboBox(this);
    SetControlId(orLoad, 1378);
    SetControlId(select, 1379);
    SetControlId(m_combo, 1208);
    v->addWidget(orLoad);
    v->addWidget(select);
    v->addWidget(m_combo);
    // Only the first 16 names are offered; given 20 names, names 16 to 19 are dropped.
    m_names.assign(names.begin(), names.begin() + std::min(names.size(), size_t(16)));
    for (const std::string& n : m_names) m_combo->addItem(FromCp1252(n));
    // With no names the load controls are disabled, leaving auto define and cancel as the only
    // choices.
    if (m_combo->count() > 0) {
        m_combo->setCurrentIndex(0);
    } else {
        orLoad->setEnabled(false);
        select->setEnabled(false);
        m_combo->setEnabled(false);
    }
    // The name is cleared so the caller sees an empty choice and defines gauges automatically.
    connect(autoDefine, &QPushButton::clicked, this, [this] {
        m_name.clear();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The index is checked against m_names, so an out-of-range activation accepts nothing.
    connect(m_combo, QOverload<int>::of(&QComboBox::activated), this, [this](int i) {
        if (!m_ready) return;
        if (i < 0 || size_t(i) >= m_names.size()) return;
        m_name = m_names[size_t(i)];
        accept();
    });
    // Set last, so the activation handler ignores anything that happens while the dialog is being
    // set up.
    m_ready = true;
}

} // namespace tq::dash

#include <QFileDialog>
#include <QFileInfo>

#include "dashboard/Skin.h"
#include "platform/SaveFileDialog.h"

namespace tq::dash {

namespace {
// The absolute folder of a chosen file, kept as the start folder for the next dialog.
std::string FolderOfPath(const QString& path) { return QFileInfo(path).absolutePath().toStdString(); }
} // namespace

// Returns 0 when cancelled, otherwise LoadSkin's result. The folder and file name are remembered
// only when that result is non-zero.
int LoadSkinDialog(QWidget* parent) {
    SkinState& st = CurrentSkin();
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString::fromStdString(st.skinFolder),
                                                      QStringLiteral("Skin files (*.skn)"));
    if (path.isEmpty()) return 0;
    CSkinFile f;
    const int r = f.LoadSkin(path.toStdString());
    if (r) {
        st.skinFolder = FolderOfPath(path);
        st.lastSkinName = QFileInfo(path).fileName().toStdString();
    }
    return r;
}

// Returns 1 only when the skin was written. The file name is kept as the default name for the next
// save.
int SaveSkinDialog(QWidget* parent) {
    SkinState& st = CurrentSkin();
    const QString path = AskSaveFileName(parent, QString(), QString::fromStdString(st.skinFolder),
                                         QString::fromStdString(st.lastSkinName), QStringLiteral("Skin files (*.skn)"));
    if (path.isEmpty()) return 0;
    CSkinFile f;
    if (!f.SaveSkin(path.toStdString())) return 0;
    st.skinFolder = FolderOfPath(path);
    st.lastSkinName = QFileInfo(path).fileName().toStdString();
    return 1;
}

// The folder is remembered before loading, so it is kept even when the image then fails to load;
// the function returns the load's result.
int ChooseBackgroundImage(QWidget* parent) {
    SkinState& st = CurrentSkin();
    const QString path = QFileDialog::getOpenFileName(parent, QString(), QString::fromStdString(st.pictureFolder),
                                                      QStringLiteral("Image files (*.bmp *.jpg)"));
    if (path.isEmpty()) return 0;
    st.pictureFolder = FolderOfPath(path);
    CSkinFile f;
    return f.LoadBackgroundImage(path.toStdString());
}

} // namespace tq::dash

namespace tq::dash {

// The build year is the last four characters of __DATE__, whose standard form is "Mmm dd yyyy".
// TRAKMERE_VERSION must be a string literal, since it is joined to the text at compile time.
CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Trakmere3"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Trakmere3"), this));
    auto* credits = new QLabel(QStringLiteral("Data logger and analyser for the ZNX device chain."), this);
    auto* notice = new QLabel(QStringLiteral("Copyright 2004-%1").arg(QStringLiteral(__DATE__).right(4)), this);
    auto* version = new QLabel(QStringLiteral("Version:  " TRAKMERE_VERSION), this);
    SetControlId(credits, 1344);
    SetControlId(notice, 2012);
    SetControlId(version, 1351);
    v->addWidget(credits);
    v->addWidget(notice);
    v->addWidget(version);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, 1);
    v->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace tq::dash
