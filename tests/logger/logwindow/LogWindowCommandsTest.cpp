// The log window's commands at work in a window: every id of the menu and
// the accelerator table fired, the menu's greying against the rules, the
// session edits, pastes between logs, histograms and the show/hide dialog.
#include "logwindow/GraphPens.h"
#include "logwindow/HistogramDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/ShowHideChannelsDlg.h"
#include "logwindow/panes/PaneHost.h"
#include "logwindow/panes/SessionDialogs.h"
#include "logwindow/panes/SessionEdits.h"

#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "document/Services.h"
#include "files/LogFile.h"
#include "files/TemplateStore.h"
#include "fileswidgets/TemplateManagerDlg.h"
#include "platform/ByteCodec.h"
#include "formula/FormulaHosts.h"
#include "formula/UnitConversionLibrary.h"
#include "logwindow/LogWindowPanes.h"
#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextCursor>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QTabBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <cmath>
#include <map>
#include <optional>
#include <set>

using namespace tq;

namespace {

CChannel* AddChannel(CLogDocument& doc, int slot, const char* name, const char* unit, float max) {
    auto c = std::make_unique<CChannel>(slot, false, false, 1.0f);
    c->name = name;
    c->unit = unit;
    c->order = slot;
    c->BuildLinearTable(0.0f, max);
    CChannel* raw = c.get();
    doc.PlaceAnalog(slot, std::move(c));
    return raw;
}

void AddBit(CLogDocument& doc, int b, const char* name) {
    auto c = std::make_unique<CChannel>(200 + b, false, false, 1.0f);
    c->kind = znx::kKindBit;
    c->name = name;
    doc.PlaceBit(b, std::move(c));
}

// Three channels (two alike), two bit channels, sessions of the given lengths
// whose codes run up from 100 + session * 10.
std::unique_ptr<CLogDocument> MakeLog(std::initializer_list<int> lengths) {
    auto doc = std::make_unique<CLogDocument>();
    AddChannel(*doc, 0, "Boost", "kPa", 1023.0f);
    AddChannel(*doc, 1, "EGT1", "C", 1023.0f);
    AddChannel(*doc, 2, "EGT2", "C", 1023.0f);
    AddBit(*doc, 0, "Clutch");
    AddBit(*doc, 1, "Brake");
    int k = 0;
    for (int n : lengths) {
        SessionRecord* s = CreateSession(doc->sessions, doc->AnalogSlots());
        if (!doc->sessions) doc->sessions = s;
        for (int slot = 0; slot < 3; ++slot)
            for (int i = 0; i < n; ++i) (*s->raw[size_t(slot)])[size_t(i)] = int16_t(100 + k * 10 + i);
        s->comments[0] = SampleComment::Make(1, "first");
        s->startTime = 1000;
        s->count = s->displayed = n;
        ++k;
    }
    return doc;
}

void Select(SessionRecord* s, int from, int to) {
    for (int i = from; i < to; ++i) s->flags[size_t(i)] = int16_t(uint16_t(s->flags[size_t(i)]) | kSampleSelected);
}

struct CommandsTest : tqtest::AppFirst, ::testing::Test {
    void SetUp() override {
        Acquisition().chainOnline = 0;
        Acquisition().recording = 0;
        LogWindowEnv() = LogWindowEnvironment{};
        TheSessionClipboard() = SessionClipboard{};
        sink = std::make_unique<ScopedMessageSink>(&messages);
        CreateGraphPens();
        // Modal dialogs the commands open are closed as soon as they show.
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (QWidget* w = QApplication::activeModalWidget()) w->close();
        });
        closer.start();
    }
    void TearDown() override {
        closer.stop();
        windows.clear();
        LogWindowEnv() = LogWindowEnvironment{};
        TheSessionClipboard() = SessionClipboard{};
    }
    CLogGraphDlg* Open(std::unique_ptr<CLogDocument> doc, const char* file = "/tmp/cmdtest/run.log") {
        windows.push_back(std::make_unique<CLogGraphDlg>(doc.release(), LogWindowList::File, file, nullptr));
        CLogGraphDlg* w = windows.back().get();
        w->OnInitDialog();
        w->show();
        return w;
    }
    // Every action of a menu, submenus included.
    static void Collect(QMenu* m, std::vector<QAction*>& out) {
        for (QAction* a : m->actions()) {
            if (a->menu()) Collect(a->menu(), out);
            else if (a->data().isValid()) out.push_back(a);
        }
    }
    std::vector<QAction*> MenuActions(CLogGraphDlg* w) {
        std::vector<QAction*> out;
        for (int p = 0; p < 7; ++p) {
            w->OnInitMenuPopup(w->TopMenu(p), p);
            Collect(w->TopMenu(p), out);
        }
        return out;
    }

    ScriptedMessageSink messages;
    std::unique_ptr<ScopedMessageSink> sink;
    std::vector<std::unique_ptr<CLogGraphDlg>> windows;
    QTimer closer;
};

} // namespace

TEST_F(CommandsTest, MenuFollowsTheRulesAndEveryCommandRuns) {
    CLogGraphDlg* w = Open(MakeLog({40, 30}));
    ASSERT_NE(w->MenuBar(), nullptr);
    ASSERT_EQ(w->MenuBar()->actions().size(), 7);
    const std::vector<QAction*> actions = MenuActions(w);

    // The items as the rules give them for this window's facts.
    const LogCommandState state = w->CommandState();
    std::set<int> ids;
    for (QAction* a : actions) {
        const int id = a->data().toInt();
        ids.insert(id);
        // Items made per session, channel or template carry their own marks.
        const bool dynamic = (id > 34000 && id < 34999) || (id >= 35101 && id <= 35850) || (id >= 36276 && id <= 36682) ||
                             (id >= 37157 && id <= 37172) || (id >= 37234 && id <= 37832);
        if (dynamic) continue;
        const CommandUi ui = EvaluateCommand(id, state);
        EXPECT_EQ(a->isEnabled(), ui.enabled) << a->text().toStdString();
        if (a->isCheckable()) {
            EXPECT_EQ(a->isChecked(), ui.checked) << a->text().toStdString();
        }
    }
    // Every fixed item of the seven menus is there.
    for (int id : {35965, 36993, 32836, 36272, 32839, 32880, 36992, 37001, 37002, 37223, 37003, 37004, 37222, 37212,
                   32840, 32841, 32842, 32843, 32870, 32844, 32872, 36688, 32889, 32873, 32881, 36229, 36230, 36906,
                   32884, 32845, 37190, 37224, 36687, 36991, 32868, 32869, 36239, 36244, 36245, 37189, 32876, 32875,
                   32877, 32887, 37201, 32878, 36231, 36233, 35900, 32865, 36205})
        EXPECT_TRUE(ids.count(id)) << id;
    // Dynamic items: two sessions, statistics and grid of the three analog channels, delete of all five.
    EXPECT_TRUE(ids.count(34001) && ids.count(34002));
    EXPECT_TRUE(ids.count(35401) && ids.count(35403) && !ids.count(35465));
    EXPECT_TRUE(ids.count(36276 + 64) && ids.count(36276 + 65));  // the bit channels can be deleted
    EXPECT_TRUE(ids.count(36480) && ids.count(36482));

    // A file log without recording: Save enabled, Stop and Record greyed, Copy greyed.
    auto enabled = [&](int id) {
        for (QAction* a : MenuActions(w))
            if (a->data().toInt() == id) return a->isEnabled();
        return false;
    };
    EXPECT_TRUE(enabled(kCmdSave));
    EXPECT_FALSE(enabled(kCmdStopRecording));
    EXPECT_FALSE(enabled(kCmdRecordNew));
    EXPECT_FALSE(enabled(kCmdCopy));
    Select(w->CurrentSession(), 0, 5);
    w->OnSessionChanged();
    EXPECT_TRUE(enabled(kCmdCopy));

    // Every command of the menu and the accelerator table, in table order:
    // nothing crashes, and windows still to come say so.
    LogWindowEnv().chooseSavePath = [](CLogGraphDlg&, const std::string&) { return std::string(); };
    std::vector<int> all;
    for (QAction* a : MenuActions(w)) all.push_back(a->data().toInt());  // the Templates menu is refilled on opening
    for (int i = 0; i < kAcceleratorEntries; ++i) all.push_back(AcceleratorTable()[i].id);
    for (int id : all) {
        if (id == kCmdClose) continue;  // closes the window: below
        w->OnCommand(id);
        QApplication::processEvents();
    }
    bool said = false;
    for (const std::string& t : messages.ShownTexts()) said = said || t.find("is not available yet") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_EQ(LogWindows().fileHead, w);
}

TEST_F(CommandsTest, MenuItemsRunOnceWhenChosen) {
    CLogGraphDlg* w = Open(MakeLog({10, 10}));
    for (QAction* a : MenuActions(w))
        if (a->data().toInt() == kCmdInvertSelection) a->trigger();
    // Run twice, the selection would be back where it was.
    EXPECT_EQ(CountSelectedRuns(w->Document()->sessions), 1);
    const size_t shown = messages.ShownTexts().size();
    for (QAction* a : MenuActions(w))
        if (a->data().toInt() == kCmdExportLogCsv) a->trigger();  // in a submenu
    ASSERT_EQ(messages.ShownTexts().size(), shown + 1);
    EXPECT_EQ(messages.ShownTexts().back(), "CSV export is not available yet in this version.");
    for (QAction* a : MenuActions(w))
        if (a->data().toInt() == 34002) a->trigger();  // a session item
    EXPECT_EQ(GetSessionIndex(w->CurrentSession()), 1);
}

TEST_F(CommandsTest, OpenPlaybackGreysSmoothing) {
    CLogGraphDlg* w = Open(MakeLog({10}));
    bool playing = false;
    LogWindowEnv().playbackOpen = [&](const CLogGraphDlg&) { return playing; };
    auto smoothEnabled = [&] {
        w->OnInitMenuPopup(w->TopMenu(3), 3);
        for (QAction* a : w->TopMenu(3)->actions())
            if (a->menu() && a->text() == "Smooth Channel") return a->isEnabled();
        return false;
    };
    EXPECT_TRUE(smoothEnabled());
    playing = true;
    EXPECT_FALSE(smoothEnabled());
}

TEST_F(CommandsTest, CtrlNInALogWindowStartsNothing) {
    CLogGraphDlg* w = Open(MakeLog({20}));
    w->OnCommand(AcceleratorCommand(Qt::CTRL | Qt::Key_N));
    EXPECT_EQ(Acquisition().recording.load(), 0);
    EXPECT_EQ(CountSessions(w->Document()->sessions), 1);
}

TEST_F(CommandsTest, DeletingSelections) {
    CLogGraphDlg* w = Open(MakeLog({40, 30}));
    SessionRecord* s = w->CurrentSession();
    (*s->raw[0])[10] = 777;
    s->bitMasks[10] = 0x3;
    s->comments[10] = SampleComment::Make(1, "ten");

    // In the middle: refused.
    Select(s, 5, 8);
    w->OnSessionChanged();
    w->OnCommand(kCmdDeleteSelection);
    EXPECT_EQ(messages.ShownTexts().back(), "Can't delete a selection in the middle of a session!");
    EXPECT_EQ(s->count, 40);

    // At the start, after Yes: the samples, comments and bit values move down.
    for (auto& f : s->flags) f = 0;
    Select(s, 0, 10);
    w->OnSessionChanged();
    messages.Answer(MsgResult::Yes);
    w->OnCommand(kCmdDeleteSelection);
    EXPECT_EQ(s->count, 30);
    EXPECT_EQ((*s->raw[0])[0], 777);
    EXPECT_EQ(s->bitMasks[0], 0x3u);
    ASSERT_TRUE(s->comments[0]);
    EXPECT_EQ(s->comments[0]->Text(), "ten");
    EXPECT_EQ(s->startTime, 1000u);  // 10 samples are under a second
    EXPECT_EQ(s->raw[0]->size(), 30u);

    // At the end after No: nothing changes.
    Select(s, 25, 30);
    w->OnSessionChanged();
    messages.Answer(MsgResult::No);
    w->OnCommand(kCmdDeleteSelection);
    EXPECT_EQ(s->count, 30);

    // The whole session: the session goes; the last one cannot.
    Select(s, 0, 30);
    w->OnSessionChanged();
    messages.Answer(MsgResult::Yes);
    w->OnCommand(kCmdDeleteSelection);
    EXPECT_EQ(CountSessions(w->Document()->sessions), 1);
    EXPECT_EQ(w->CurrentSession()->count, 30);
    Select(w->CurrentSession(), 0, 30);
    w->OnSessionChanged();
    messages.Answer(MsgResult::Yes);
    w->OnCommand(kCmdDeleteSelection);
    EXPECT_EQ(messages.ShownTexts().back(), "Can't delete last session in log");
    EXPECT_EQ(CountSessions(w->Document()->sessions), 1);
}

TEST_F(CommandsTest, InvertCaptionsSwapTheirWork) {
    CLogGraphDlg* w = Open(MakeLog({10, 10}));
    // "Invert Selection" flips every session.
    w->OnCommand(kCmdInvertSelection);
    EXPECT_EQ(CountSelectedRuns(w->Document()->sessions), 1);
    EXPECT_EQ(CountSelectedRuns(w->Document()->sessions->next), 1);
    // "Invert Selection in all Sessions" flips the shown one only.
    w->OnCommand(kCmdInvertSelectionAll);
    EXPECT_EQ(CountSelectedRuns(w->Document()->sessions), 0);
    EXPECT_EQ(CountSelectedRuns(w->Document()->sessions->next), 1);
}

TEST_F(CommandsTest, CopyAndPasteBetweenLogs) {
    CLogGraphDlg* a = Open(MakeLog({40}), "/tmp/cmdtest/a.log");
    Select(a->CurrentSession(), 10, 20);
    a->OnSessionChanged();
    a->OnCommand(kCmdCopy);
    EXPECT_EQ(TheSessionClipboard().session, a->CurrentSession());
    EXPECT_TRUE(QApplication::clipboard()->text().startsWith("time\tBoost\tEGT1\tEGT2"));
    EXPECT_TRUE(QApplication::clipboard()->text().contains("\r\n(sec)\t(kPa)\t(C)\t(C)"));

    // A log whose channels are the same by name takes the part as a new session.
    auto other = MakeLog({5});
    CLogGraphDlg* b = Open(std::move(other), "/tmp/cmdtest/b.log");
    b->OnCommand(kCmdPasteNewSession);
    ASSERT_EQ(CountSessions(b->Document()->sessions), 2);
    EXPECT_EQ(b->CurrentSession()->count, 10);
    EXPECT_EQ((*b->CurrentSession()->raw[0])[0], 110);

    // Overlay from the clipboard onto the shown session.
    b->OnCommand(kCmdPasteOverlay);
    ASSERT_TRUE(b->CurrentSession()->overlay);
    EXPECT_EQ(b->GraphPane()->ToolCode(), 1);
    b->OnCommand(kCmdRemoveOverlay);
    EXPECT_FALSE(b->CurrentSession()->overlay);

    // A log with other channel names refuses.
    auto stranger = std::make_unique<CLogDocument>();
    AddChannel(*stranger, 0, "Lambda", "", 1.0f);
    stranger->sessions = CreateSession(nullptr, stranger->AnalogSlots());
    stranger->sessions->count = stranger->sessions->displayed = 5;
    CLogGraphDlg* c = Open(std::move(stranger), "/tmp/cmdtest/c.log");
    c->OnCommand(kCmdPasteNewSession);
    EXPECT_EQ(messages.ShownTexts().back(), "Can't paste !\nInput definitions do not match");
    EXPECT_EQ(CountSessions(c->Document()->sessions), 1);

    // Two selected runs cannot be pasted as one session.
    Select(a->CurrentSession(), 30, 35);
    b->OnCommand(kCmdPasteNewSession);
    EXPECT_EQ(messages.ShownTexts().back(), "Can't paste multiple selections.");
}

namespace {
// The unit library's question for a formula it does not know, answered per channel.
struct ScriptedUnitQuestions : IUnitPrompter {
    std::optional<std::string> AskFormula(const std::string& channel, const std::string& source,
                                          const std::string& target) override {
        asked.push_back(channel + ": " + source + " > " + target);
        const auto it = answers.find(channel);
        return it == answers.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    double AskPressure() override { return 0.0; }
    std::map<std::string, std::string> answers;
    std::vector<std::string> asked;
};
} // namespace

// A session of another log pasted (as a new session and as an overlay): each
// channel is converted to this log's unit and range through the unit library,
// or loses its data. The pasted codes are this channel's ValueToCode of the
// copied code's value (its linear range over 1024 codes) times the factor.
TEST_F(CommandsTest, PasteFromAnotherLogConvertsEachChannelToThisLogsUnit) {
    auto library = CUnitConversionLibrary::FromText("psi > kPa = ou*6.894757\nkPa > bar = ou/100\n");
    ScriptedUnitQuestions questions;
    questions.answers["Oil"] = "kPa = ou*100";  // typed by the user: bar to kPa
    library->SetPrompter(&questions);
    UnitLibraryConverter converter(*library);
    TheFormulaServices().units = &converter;

    enum class Kind { Input, Math, Mixture };
    struct Row {
        const char* what;
        const char* name;
        const char* fromUnit;
        float fromMax;
        Kind fromKind;
        const char* toUnit;
        float toMax;
        Kind toKind;
        double factor;  // 0: the channel loses its data
    };
    const Row rows[] = {
        {"convertible by the file", "Boost", "psi", 100.0f, Kind::Input, "kPa", 400.0f, Kind::Input, 6.894757},
        {"equal but for case", "Volts", "volt", 5.0f, Kind::Input, "Volt", 10.0f, Kind::Input, 1.0},
        {"not convertible, the question cancelled", "Speed", "mph", 150.0f, Kind::Input, "km/h", 250.0f, Kind::Input, 0.0},
        {"not convertible, a formula typed", "Oil", "bar", 10.0f, Kind::Input, "kPa", 1000.0f, Kind::Input, 100.0},
        {"mixture with mixture", "AFR", "AFR", 0.0f, Kind::Mixture, "AFR", 0.0f, Kind::Mixture, 1.0},
        {"kinds differing", "EGT", "C", 1000.0f, Kind::Math, "C", 1000.0f, Kind::Input, 0.0},
    };
    const int n = int(std::size(rows));
    const int16_t codes[] = {0, 100, 333, 512, 700, 1023};
    auto make = [&](bool source) {
        auto doc = std::make_unique<CLogDocument>();
        for (int i = 0; i < n; ++i) {
            const Row& r = rows[i];
            // The pasting log keeps its channels in other slots than the copied one.
            const int slot = source ? i : n - 1 - i;
            const Kind kind = source ? r.fromKind : r.toKind;
            if (kind == Kind::Mixture) {
                doc->PlaceAnalog(slot, std::make_unique<CChannel>(slot, false, true, 14.7f));
                continue;
            }
            CChannel* c = AddChannel(*doc, slot, r.name, source ? r.fromUnit : r.toUnit, source ? r.fromMax : r.toMax);
            if (kind == Kind::Math) c->kind = znx::kKindMath;
        }
        SessionRecord* s = CreateSession(nullptr, doc->AnalogSlots());
        doc->sessions = s;
        for (int i = 0; i < n; ++i)
            for (size_t k = 0; k < std::size(codes); ++k) (*s->raw[size_t(i)])[k] = source ? codes[k] : int16_t(k);
        s->count = s->displayed = int32_t(std::size(codes));
        return doc;
    };
    CLogGraphDlg* from = Open(make(true), "/tmp/cmdtest/psi.log");
    CLogGraphDlg* to = Open(make(false), "/tmp/cmdtest/kpa.log");
    from->OnCommand(kCmdSelectSession);
    from->OnCommand(kCmdCopy);

    auto check = [&](const SessionRecord* pasted, const char* how) {
        ASSERT_NE(pasted, nullptr) << how;
        for (int i = 0; i < n; ++i) {
            const Row& r = rows[i];
            const int slot = n - 1 - i;
            const CChannel* mine = to->Document()->Analog(slot);
            SCOPED_TRACE(std::string(how) + ": " + r.what);
            if (r.factor == 0.0) {
                EXPECT_FALSE(pasted->HasSlot(slot));
                continue;
            }
            ASSERT_TRUE(pasted->HasSlot(slot));
            for (size_t k = 0; k < std::size(codes); ++k) {
                int expected = codes[k];  // mixture pairs keep their codes
                if (r.fromKind != Kind::Mixture)
                    expected = mine->ValueToCode(float(double(r.fromMax) * codes[k] / 1023.0 * r.factor));
                EXPECT_EQ((*pasted->raw[size_t(slot)])[k], expected) << "code " << codes[k];
            }
        }
    };
    to->OnCommand(kCmdPasteNewSession);
    ASSERT_EQ(CountSessions(to->Document()->sessions), 2);
    check(to->CurrentSession(), "new session");
    // Cancelled and typed formulas were asked for once each, naming the channel.
    EXPECT_EQ(questions.asked, (std::vector<std::string>{"Oil: bar > kPa", "Speed: mph > km/h"}));
    // The overlay goes over the log's own session, which has arrays in every slot.
    to->OnCommand(kSessionMenuBase + 1);
    to->OnCommand(kCmdPasteOverlay);
    check(to->CurrentSession()->overlay.get(), "overlay");
    // The copied log's own samples and channels stay as they were.
    EXPECT_EQ((*from->CurrentSession()->raw[0])[1], 100);
    EXPECT_EQ(from->Document()->Analog(0)->unit, "psi");
    EXPECT_FLOAT_EQ(from->Document()->Analog(0)->rangeMax, 100.0f);
    TheFormulaServices().units = nullptr;
}

// After a channel is configured or smoothed, the open statistics and the
// channel menus show the channel as it now is. Volts_1 holds codes 100, 200,
// 300, 400 over 0..5 V: average 250 x 5 / 1023. Boost (0..400 kPa) holds one
// spike of 1023 among eleven zeros: smoothed with a half-width of 5, samples
// 0-10 become 1023 / 11 = 93 (truncated) and sample 11 stays 0.
TEST_F(CommandsTest, ConfiguredAndSmoothedChannelsReachStatisticsAndMenus) {
    auto doc = std::make_unique<CLogDocument>();
    AddChannel(*doc, 0, "Volts_1", "Volt", 5.0f);
    AddChannel(*doc, 1, "Boost", "kPa", 400.0f);
    SessionRecord* s = CreateSession(nullptr, doc->AnalogSlots());
    doc->sessions = s;
    for (int i = 0; i < 12; ++i) {
        (*s->raw[0])[size_t(i)] = int16_t(100 * (1 + i % 4));
        (*s->raw[1])[size_t(i)] = int16_t(i == 5 ? 1023 : 0);
    }
    s->count = s->displayed = 12;
    CLogGraphDlg* w = Open(std::move(doc));

    auto itemText = [&](int id) {
        for (int p = 0; p < 7; ++p) w->OnInitMenuPopup(w->TopMenu(p), p);
        std::vector<QAction*> all;
        for (int p = 0; p < 7; ++p) Collect(w->TopMenu(p), all);
        for (QAction* a : all)
            if (a->data().toInt() == id) return a->text();
        return QString();
    };

    // Configure Channel > Volts_1: renamed, range 0..10.
    w->OnCommand(kStatisticsMenuBase + 1 + 0);
    ASSERT_EQ(w->Histograms().size(), 1u);
    CHistogramDlg* volts = w->Histograms().front();
    EXPECT_NEAR(volts->Stats().average, 250.0 * 5.0 / 1023.0, 1e-4);
    LogWindowEnv().configureInput = [](CLogGraphDlg& win, int slot) {
        CChannel* c = win.Document()->Analog(slot);
        c->name = "Spannung_2";
        c->rangeMax = 10.0f;
        return true;
    };
    w->OnCommand(kCmdConfigureChannel + 0);
    EXPECT_EQ(volts->windowTitle(), "LogFile Stats (Spannung_2)");
    EXPECT_NEAR(volts->Stats().average, 250.0 * 10.0 / 1023.0, 1e-4);
    EXPECT_NEAR(volts->Stats().maxValue, 400.0 * 10.0 / 1023.0, 1e-4);
    for (int id : {kCmdConfigureChannel + 0, kCmdSmoothChannel + 0, kStatisticsMenuBase + 1, kCmdDeleteChannel + 0,
                   kCmdGridToChannel + 0, kMarkerMenuBase + 1})
        EXPECT_EQ(itemText(id), "Spannung_2") << id;
    EXPECT_TRUE(w->Modified());

    // Select whole Session, Channel Statistics > Boost, Smooth Channel > Boost to 5.
    w->MarkSaved();
    w->OnCommand(kCmdSelectSession);
    w->OnCommand(kStatisticsMenuBase + 1 + 1);
    ASSERT_EQ(w->Histograms().size(), 2u);
    CHistogramDlg* boost = w->Histograms().back();
    EXPECT_FLOAT_EQ(boost->Stats().maxValue, 400.0f);
    w->OnCommand(kCmdSmoothChannel + 1);
    CSmoothDlg* smooth = w->Panes()->SmoothDialog();
    ASSERT_NE(smooth, nullptr);
    smooth->Slider()->setValue(5);
    QApplication::processEvents();
    EXPECT_EQ(w->CurrentSession()->smoothing[1], 5);
    const double top = 93.0 * 400.0 / 1023.0;
    EXPECT_NEAR(boost->Stats().maxValue, top, 1e-4);
    EXPECT_NEAR(boost->Stats().minValue, 0.0, 1e-4);
    EXPECT_NEAR(boost->Stats().maxValue - boost->Stats().minValue, top, 1e-4);
    EXPECT_NEAR(boost->Stats().average, 11.0 * top / 12.0, 1e-3);
    EXPECT_TRUE(w->Modified());
    // The other channel's statistics did not move.
    EXPECT_NEAR(volts->Stats().average, 250.0 * 10.0 / 1023.0, 1e-4);
}

// Whatever makes another session the shown one, the playback hears of it
// once: the Sessions menu, a tab, a paste, a deleted session.
TEST_F(CommandsTest, EverySessionChangeRestartsThePlaybackOnce) {
    CLogGraphDlg* w = Open(MakeLog({20, 30, 40}));
    std::vector<int> restarts;
    LogWindowEnv().playbackSessionChanged = [&](CLogGraphDlg& win) { restarts.push_back(GetSessionIndex(win.CurrentSession())); };
    w->OnCommand(kSessionMenuBase + 2);  // Sessions > Session 2
    EXPECT_EQ(restarts, std::vector<int>{1});
    w->OnCommand(kSessionMenuBase + 2);  // already shown: nothing
    EXPECT_EQ(restarts.size(), 1u);
    w->SessionTabs()->setCurrentIndex(2);
    EXPECT_EQ(restarts, (std::vector<int>{1, 2}));
    Select(w->CurrentSession(), 0, 5);
    w->OnCommand(kCmdCopy);
    w->OnCommand(kCmdPasteNewSession);
    EXPECT_EQ(restarts, (std::vector<int>{1, 2, 3}));
    messages.Answer(MsgResult::Yes);
    w->OnCommand(kCmdDeleteSession);  // the last session goes: the one before is shown
    EXPECT_EQ(restarts, (std::vector<int>{1, 2, 3, 2}));
}

TEST_F(CommandsTest, FuelAndMixture) {
    auto doc = MakeLog({10});
    auto afr = std::make_unique<CChannel>(9, false, true, 14.7f);
    doc->PlaceAnalog(5, std::move(afr));
    CLogGraphDlg* w = Open(std::move(doc));
    w->OnCommand(kCmdFuelFirst + 3);  // Ethanol
    EXPECT_EQ(w->Document()->stoichRatio, 9.0f);
    EXPECT_EQ(w->Document()->Analog(5)->kind, znx::kKindAfr);
    w->OnCommand(kCmdMixtureLambda);
    EXPECT_EQ(w->Document()->Analog(5)->kind, znx::kKindLambda);
    for (int p = 0; p < 7; ++p) w->OnInitMenuPopup(w->TopMenu(p), p);
    QMenu* channels = w->TopMenu(3);
    bool fuelGreyed = false;
    for (QAction* a : channels->actions())
        if (a->menu() && a->text() == "Set Fuel type") fuelGreyed = !a->isEnabled();
    EXPECT_TRUE(fuelGreyed);
    EXPECT_TRUE(w->Modified());
}

TEST_F(CommandsTest, HistogramOfTheSelectionAndOnePerChannel) {
    CLogGraphDlg* w = Open(MakeLog({40}));
    CHistogramDlg* h = w->OpenHistogram(0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->windowTitle(), "LogFile Stats (Boost)");
    EXPECT_EQ(h->Stats().count, 40);
    EXPECT_EQ(w->OpenHistogram(0), h);  // raised, not a second one
    EXPECT_EQ(w->Histograms().size(), 1u);
    Select(w->CurrentSession(), 0, 8);
    w->OnSessionChanged();
    EXPECT_EQ(h->Stats().count, 8);
    EXPECT_EQ(h->ValueText(CHistogramDlg::kTime), QString::fromStdString(FormatSampleTime(0, 8)));
    EXPECT_EQ(h->UnitCaption(), "x 10 kPa");  // eight codes drawn over 128: ticks of 10

    // Through the menu, and the image it draws: bars in the channel colour.
    w->OnCommand(kStatisticsMenuBase + 1 + 1);
    ASSERT_EQ(w->Histograms().size(), 2u);
    const QImage img = h->RenderGraph(QSize(300, 200), false);
    const QColor colour = TraceColor(*w->Document()->Analog(0));
    int bars = 0;
    for (int x = 0; x < img.width(); ++x)
        if (img.pixelColor(x, 150) == colour) ++bars;
    EXPECT_GT(bars, 0);
    img.save(QString::fromStdString(tqtest::ScreenshotFolder() + "/histogram_test.png"));

    // Parked while the log window is minimised, back when it is restored.
    w->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(h->isVisible());
    w->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(h->isVisible());

    // Deleting its channel closes it.
    messages.Answer(MsgResult::Yes);
    w->OnCommand(kCmdDeleteChannel + 1);
    QApplication::processEvents();
    EXPECT_EQ(w->Histograms().size(), 1u);
}

TEST_F(CommandsTest, ShowHideDialogGroupsAndSwitchesTogether) {
    CLogGraphDlg* w = Open(MakeLog({10}));
    CShowHideChannelsDlg dlg(w, w);
    // EGT1 and EGT2 share unit and range; the two bit channels form their group.
    QCheckBox* egt = dlg.HeaderOfGroup(0);
    QCheckBox* bits = dlg.HeaderOfGroup(1);
    ASSERT_TRUE(egt && bits);
    EXPECT_EQ(egt->text(), "'C' Group");
    EXPECT_EQ(bits->text(), "All Bit Channels");
    EXPECT_EQ(dlg.HeaderOfGroup(2), nullptr);

    dlg.OnChannelClicked(1);
    EXPECT_FALSE(w->Document()->Analog(1)->visible);
    EXPECT_EQ(egt->checkState(), Qt::PartiallyChecked);
    dlg.OnHeaderClicked(0);  // mixed: hides all
    EXPECT_FALSE(w->Document()->Analog(2)->visible);
    EXPECT_EQ(egt->checkState(), Qt::Unchecked);
    dlg.OnHeaderClicked(0);  // clear: shows all
    EXPECT_TRUE(w->Document()->Analog(1)->visible && w->Document()->Analog(2)->visible);
    // Shown from the dialog, a channel goes first in the scale order.
    EXPECT_EQ(w->Document()->displayOrder[0].slot, 2);

    dlg.SetAll(false);
    EXPECT_FALSE(w->Document()->Bit(0)->visible);
    EXPECT_FALSE(w->Document()->Analog(0)->visible);
    EXPECT_EQ(bits->checkState(), Qt::Unchecked);
}

TEST_F(CommandsTest, LegendShowsOneToEightRows) {
    auto doc = MakeLog({5});
    for (int i = 3; i < 12; ++i) AddChannel(*doc, i, ("Ch" + std::to_string(i)).c_str(), "V", 5.0f);
    std::array<int, 96> flags{};
    CChannelLegendDlg legend(doc.get(), flags, nullptr);
    EXPECT_EQ(legend.List()->count(), 0);
    const int oneRow = legend.height();
    for (int i = 0; i < 12; ++i) flags[size_t(i)] = 1;
    legend.Refill(&flags);
    EXPECT_EQ(legend.List()->count(), 12);
    EXPECT_GT(legend.height(), oneRow);
    EXPECT_EQ(legend.List()->item(0)->text().trimmed(), "Boost");  // sorted by name
    legend.Refill(nullptr);
    EXPECT_EQ(legend.List()->count(), 12);
}

TEST_F(CommandsTest, SaveAsWritesTheLogAndTheRecentFiles) {
    tqtest::TempDir dir("tqcmdsave");
    CLogGraphDlg* w = Open(MakeLog({10, 12}), nullptr);
    std::vector<std::string> recent;
    LogWindowEnv().addRecentFile = [&](const std::string& p) { recent.push_back(p); };
    std::string proposed;
    LogWindowEnv().chooseSavePath = [&](CLogGraphDlg&, const std::string& name) {
        proposed = name;
        return dir / "saved.log";
    };
    w->OnCommand(kCmdSaveSession);
    EXPECT_EQ(proposed, ".Session0");
    w->OnCommand(kCmdSaveAs);
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(w->Document()->filePath, dir / "saved.log");
    EXPECT_FALSE(w->Modified());
    std::unique_ptr<CLogDocument> back;
    CLogFileReader reader;
    ASSERT_EQ(reader.ReadLog(dir / "saved.log", back), 0);
    EXPECT_EQ(CountSessions(back->sessions), 2);
}

TEST_F(CommandsTest, PlaybackFollowsTheLogWindow) {
    CLogGraphDlg* w = Open(MakeLog({20}));
    int opened = 0;
    std::vector<int> shapes;
    std::vector<std::string> deleted;
    bool stillThere = false;
    LogWindowEnv().openPlayback = [&](CLogGraphDlg&) { ++opened; };
    LogWindowEnv().playbackSelectionChanged = [&](CLogGraphDlg&, int shape) { shapes.push_back(shape); };
    LogWindowEnv().playbackChannelDeleted = [&](CLogGraphDlg& win, const std::string& name) {
        deleted.push_back(name);
        stillThere = win.Document()->FindChannelIndexByName(name, kAnalogChannels) >= 0;
    };

    // Opened from the menu: playback active, the play cursor drawn, the hand tool.
    w->OnCommand(kCmdSelectionTool);
    w->OnCommand(kCmdPlaybackMenu);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(w->PlaybackActive());
    EXPECT_TRUE(w->CommandState().playbackOpen);
    EXPECT_EQ(w->GraphPane()->Model().playCursorShown, 1);
    EXPECT_EQ(w->GraphPane()->ToolCode(), 0);

    // The selection's shape reaches it: all selected, then none.
    w->OnCommand(kCmdSelectSession);
    ASSERT_FALSE(shapes.empty());
    EXPECT_EQ(shapes.back(), 5);
    w->OnCommand(kCmdInvertSelectionAll);
    EXPECT_EQ(shapes.back(), 0);

    // A deleted channel is told while it still exists.
    messages.Answer(MsgResult::Yes);
    w->OnCommand(kCmdDeleteChannel + 1);
    EXPECT_EQ(deleted, std::vector<std::string>{"EGT1"});
    EXPECT_TRUE(stillThere);
    EXPECT_EQ(w->Document()->Analog(1), nullptr);

    // Closed: no cursor, not active, the hand tool again.
    w->GraphPane()->Model().playCursorSample = 7;
    w->OnCommand(kCmdSelectionTool);
    w->OnPlaybackClosed();
    EXPECT_FALSE(w->PlaybackActive());
    EXPECT_FALSE(w->CommandState().playbackOpen);
    EXPECT_EQ(w->GraphPane()->Model().playCursorSample, -1);
    EXPECT_EQ(w->GraphPane()->Model().playCursorShown, 0);
    EXPECT_EQ(w->GraphPane()->ToolCode(), 0);
}

namespace {
// Gauges that keep the block they were given.
struct KeptGauges : IGaugeSet {
    void BuildFromChannels(const CLogDocument&) override {}
    bool LoadFromBlock(const CLogDocument&, const std::vector<uint8_t>& block) override {
        loaded = block;
        return true;
    }
    std::unique_ptr<IGaugeSet> Clone() const override { return std::make_unique<KeptGauges>(*this); }
    void DropChannel(int) override {}
    std::vector<uint8_t> loaded;
};
} // namespace

// A template's gauges go to the gauges the window's playback shows: a file's
// own, or the copy a realtime or device-memory window keeps of its log's.
TEST_F(CommandsTest, TemplateWithGaugesLoadsThemIntoTheWindowsGauges) {
    tqtest::TempDir dir("tqcmdtpl");
    LogWindowEnv().genericTemplateStore = dir / "TQTemplates";
    TemplateStore store(LogWindowEnv().genericTemplateStore, kTagFrpc);
    ASSERT_TRUE(store.SaveLogTemplate("Gauged", {}, {1, 0, 0, 0, 9}));
    ASSERT_TRUE(store.SaveLogTemplate("Plain", {}, {}));
    const std::vector<uint8_t> block{1, 0, 0, 0, 9};
    const struct {
        LogWindowList list;
        const char* file;
        bool ownCopy;
    } cases[] = {{LogWindowList::File, "/tmp/cmdtest/run.log", false}, {LogWindowList::DeviceMemory, nullptr, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.list));
        auto doc = MakeLog({10});
        doc->gaugeSet = std::make_unique<KeptGauges>();
        auto* docGauges = static_cast<KeptGauges*>(doc->gaugeSet.get());
        windows.push_back(std::make_unique<CLogGraphDlg>(doc.release(), c.list, c.file, nullptr));
        CLogGraphDlg* w = windows.back().get();
        w->OnInitDialog();
        auto* shown = static_cast<KeptGauges*>(w->GaugeMap());
        EXPECT_EQ(shown != docGauges, c.ownCopy);
        int told = 0;
        LogWindowEnv().gaugesLoaded = [&](CLogGraphDlg&) { ++told; };
        auto apply = [&](const QString& name) {
            w->OnInitMenuPopup(w->TopMenu(4), 4);
            for (QAction* a : w->TopMenu(4)->actions())
                if (a->text() == name) a->trigger();
        };
        apply("Plain");
        EXPECT_EQ(told, 0);
        EXPECT_TRUE(shown->loaded.empty());
        apply("Gauged");
        EXPECT_EQ(told, 1);
        EXPECT_EQ(shown->loaded, block);
        EXPECT_EQ(docGauges->loaded.empty(), c.ownCopy);
        LogWindowEnv().gaugesLoaded = nullptr;
        windows.pop_back();
    }
}

// ---------------------------------------------------------------- templates' smoothing and session information

namespace {

// Chooses an item of the window's menu bar by its captions, as the user does.
void Choose(CLogGraphDlg* w, int top, std::initializer_list<const char*> path) {
    w->OnInitMenuPopup(w->TopMenu(top), top);
    QMenu* menu = w->TopMenu(top);
    QAction* found = nullptr;
    for (const char* caption : path) {
        ASSERT_NE(menu, nullptr) << caption;
        found = nullptr;
        for (QAction* a : menu->actions())
            if (a->text().section('\t', 0, 0) == QString::fromUtf8(caption)) found = a;
        ASSERT_NE(found, nullptr) << caption;
        menu = found->menu();
    }
    ASSERT_TRUE(found->isEnabled());
    found->trigger();
}

// Acts once on the next modal dialog that shows, from inside its event loop.
class OnNextModal {
public:
    explicit OnNextModal(std::function<void(QWidget*)> act) : m_act(std::move(act)) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            m_timer.stop();
            m_title = modal->windowTitle();
            m_act(modal);
        });
        m_timer.start();
    }
    // The title of the dialog that showed, empty when none did.
    QString Title() const { return m_title; }

private:
    std::function<void(QWidget*)> m_act;
    QTimer m_timer;
    QString m_title;
};

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

double F64At(const std::vector<uint8_t>& b, size_t at) {
    double v = 0;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// A log of the given channels (unit V) and two sessions of 40 samples.
std::unique_ptr<CLogDocument> MakeChannelLog(std::initializer_list<const char*> names) {
    auto doc = std::make_unique<CLogDocument>();
    int slot = 0;
    for (const char* n : names) AddChannel(*doc, slot++, n, "V", 1023.0f);
    for (int k = 0; k < 2; ++k) {
        SessionRecord* s = CreateSession(doc->sessions, doc->AnalogSlots());
        if (!doc->sessions) doc->sessions = s;
        for (int c = 0; c < slot; ++c)
            for (int i = 0; i < 40; ++i) (*s->raw[size_t(c)])[size_t(i)] = int16_t(100 + 37 * ((i * (c + 3)) % 11));
        s->count = s->displayed = 40;
    }
    return doc;
}

} // namespace

// Saved through Templates > Template Manager: each analog entry holds its
// slot's half-width in seconds (w x 0.08192 s) at offset 80, a bit entry -1.0.
TEST_F(CommandsTest, TemplateManagerSavesEachChannelsSmoothingHalfWidth) {
    closer.stop();
    tqtest::TempDir dir("tqtplsave");
    LogWindowEnv().genericTemplateStore = dir / "TQTemplates";
    CLogGraphDlg* w = Open(MakeLog({40, 40}));
    // Channels > Smooth Channel: Boost to 3, EGT2 to 25, EGT1 left alone.
    for (const auto& [channel, width] : {std::pair{"Boost", 3}, std::pair{"EGT2", 25}}) {
        Choose(w, 3, {"Smooth Channel", channel});
        auto* slider = w->findChild<CSmoothDlg*>();
        ASSERT_NE(slider, nullptr);
        slider->Slider()->setValue(width);
        QApplication::processEvents();
        slider->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_EQ(w->CurrentSession()->smoothing[0], 3);
    ASSERT_EQ(w->CurrentSession()->smoothing[2], 25);

    OnNextModal manager([](QWidget* m) {
        auto* dlg = dynamic_cast<CTemplateManagerDlg*>(m);
        ASSERT_NE(dlg, nullptr);
        dlg->NameEdit()->setText(QString::fromUtf8("Prüf Layout"));
        dlg->SaveButton()->click();
        EXPECT_TRUE(dlg->grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/template-manager-log-window.png")));
        dlg->accept();
    });
    Choose(w, 4, {"Template Manager..."});
    ASSERT_EQ(manager.Title(), "Template Manager");

    // A new store: the header, then the directory's frpc entry at 20 pointing
    // at the template, which goes at 36.
    const std::vector<uint8_t> b = FileBytes(dir / "TQTemplates");
    ASSERT_GE(b.size(), 36u + 96u);
    ASSERT_EQ(std::memcmp(b.data(), "TQ2.0", 6), 0);
    ASSERT_EQ(LoadLE32(b.data() + 20), 0x63707266u);
    const size_t t = LoadLE32(b.data() + 24);
    ASSERT_EQ(t, 36u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + t + 8)), "Pr\xfc" "f Layout");
    ASSERT_EQ(LoadLE32(b.data() + t + 80), 5u);
    size_t e = LoadLE32(b.data() + t + 72);
    ASSERT_EQ(e, t + 96);
    const struct {
        const char* name;
        uint32_t isBit;
        double seconds;
    } entries[] = {{"Boost", 0, 3 * 0.08192}, {"EGT1", 0, 0.0}, {"EGT2", 0, 25 * 0.08192},
                   {"Clutch", 1, -1.0},       {"Brake", 1, -1.0}};
    for (const auto& x : entries) {
        SCOPED_TRACE(x.name);
        ASSERT_GE(b.size(), e + 112);
        EXPECT_EQ(LoadLE32(b.data() + e), 112u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + e + 12)), x.name);
        EXPECT_EQ(LoadLE32(b.data() + e + 104), x.isBit);
        EXPECT_DOUBLE_EQ(F64At(b, e + 80), x.seconds);
        const size_t next = LoadLE32(b.data() + e + 4);
        EXPECT_EQ(next, &x == &entries[4] ? 0 : e + 112);
        e += 112;
    }
}

// A template built by hand from the store's layout, applied from the
// Templates menu: a slot with a time of 0 or more takes SecondsToSamples of
// it (limited to the slider's 0..25), a slot at -1.0 keeps its own, and the
// answer to "Profile Smoothing" says which sessions.
TEST_F(CommandsTest, AppliedTemplatesSetTheRememberedWidthsAndKeepTheRest) {
    closer.stop();
    tqtest::TempDir dir("tqtplapply");
    LogWindowEnv().genericTemplateStore = dir / "TQTemplates";
    struct Slot {
        const char* name;
        int before;        // in both sessions before the first template
        double seconds;    // the "Hand" template's time; -1.0 keeps
        int hand;          // SecondsToSamples of it, by hand
    };
    const Slot slots[] = {
        {"Volts_1", 0, 0.24576, 3},  // 0.24576 x 12.20703125 = 3.0
        {"Aux_7", 2, -1.0, 2},       // kept
        {"EGT1", 4, 0.0, 0},         // a remembered 0 removes it
        {"Boost", 0, 0.57344, 7},    // an older template's window time (2 x 3 + 1) reads back as 7
        {"EGT2", 1, 0.2, 2},         // 2.44 samples
        {"Lambda", 5, 10.0, 25},     // 122 samples: the slider's end
    };
    // The store, byte by byte: header, directory (frpc at 36, end), then the
    // templates chained behind one another, each with its entries.
    auto pad = [](std::vector<uint8_t>& b, size_t n) { b.resize(b.size() + n, 0); };
    std::vector<uint8_t> store;
    pad(store, 36);
    std::memcpy(store.data(), "TQ2.0", 5);
    StoreLE32(&store[8], 28);
    StoreLE32(&store[12], 81920);
    StoreLE32(&store[20], 0x63707266);
    StoreLE32(&store[24], 36);
    StoreLE32(&store[28], 0x656E6420);
    size_t previous = 0;
    auto addTemplate = [&](const char* name, const std::vector<std::pair<const char*, double>>& entries) {
        const size_t t = store.size();
        if (previous) StoreLE32(&store[previous + 4], uint32_t(t));
        previous = t;
        pad(store, 96);
        StoreLE32(&store[t], 96);
        std::memcpy(&store[t + 8], name, std::strlen(name));
        StoreLE32(&store[t + 72], uint32_t(t + 96));
        StoreLE32(&store[t + 80], uint32_t(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i) {
            const size_t e = store.size();
            pad(store, 112);
            StoreLE32(&store[e], 112);
            if (i + 1 < entries.size()) StoreLE32(&store[e + 4], uint32_t(e + 112));
            std::memcpy(&store[e + 12], entries[i].first, std::strlen(entries[i].first));
            std::memcpy(&store[e + 80], &entries[i].second, 8);
            StoreLE32(&store[e + 88], uint32_t(i));
        }
    };
    std::vector<std::pair<const char*, double>> hand, flat, kept;
    for (const Slot& s : slots) {
        hand.push_back({s.name, s.seconds});
        kept.push_back({s.name, -1.0});
    }
    hand.push_back({"Oil", 0.5});  // not in this log: passed over
    for (const char* n : {"Volts_1", "Aux_7", "EGT1"}) flat.push_back({n, 0.0});
    addTemplate("Hand", hand);
    addTemplate("Flat", flat);
    addTemplate("Kept", kept);
    {
        std::ofstream out(dir / "TQTemplates", std::ios::binary);
        out.write(reinterpret_cast<const char*>(store.data()), std::streamsize(store.size()));
    }

    auto doc = MakeChannelLog({"Volts_1", "Aux_7", "EGT1", "Boost", "EGT2", "Lambda"});
    CLogGraphDlg* w = Open(std::move(doc));
    SessionRecord* current = w->CurrentSession();
    SessionRecord* other = current->next ? current->next : w->Document()->sessions;
    ASSERT_NE(current, other);
    for (int i = 0; i < 6; ++i) {
        SetSmoothingWithOverlay(current, i, slots[i].before);
        SetSmoothingWithOverlay(other, i, slots[i].before);
    }

    const int kNoQuestion = 0;
    const struct {
        const char* tmpl;
        int answer;
        std::array<int, 6> current, other;
    } cases[] = {
        {"Hand", kProfileCurrentSession, {3, 2, 0, 7, 2, 25}, {0, 2, 4, 0, 1, 5}},
        {"Kept", kNoQuestion, {3, 2, 0, 7, 2, 25}, {0, 2, 4, 0, 1, 5}},
        {"Flat", kProfileDontApply, {3, 2, 0, 7, 2, 25}, {0, 2, 4, 0, 1, 5}},
        {"Flat", kProfileCurrentSession, {0, 0, 0, 7, 2, 25}, {0, 2, 4, 0, 1, 5}},
        {"Hand", kProfileAllSessions, {3, 0, 0, 7, 2, 25}, {3, 2, 0, 7, 2, 25}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tmpl) + " answered " + std::to_string(c.answer));
        OnNextModal ask([&](QWidget* m) {
            auto* button = m->findChild<QPushButton*>(QString::number(c.answer));
            ASSERT_NE(button, nullptr);
            button->click();
        });
        Choose(w, 4, {c.tmpl});
        QApplication::processEvents();
        EXPECT_EQ(ask.Title(), c.answer == kNoQuestion ? QString() : QString("Profile Smoothing"));
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(slots[i].name);
            EXPECT_EQ(current->smoothing[size_t(i)], c.current[size_t(i)]);
            EXPECT_EQ(other->smoothing[size_t(i)], c.other[size_t(i)]);
        }
    }
    EXPECT_TRUE(w->Modified());
}

// Sessions > Edit Session Info: OK without an edit changes nothing; an edited
// comment keeps the line ends its file gave it.
TEST_F(CommandsTest, EditSessionInfoChangesOnlyWhatWasEdited) {
    closer.stop();
    const struct {
        const char* comment;
        const char* typedName;     // null: left alone
        const char* appended;      // typed at the comment's end; null: left alone
        const char* name;          // afterwards
        const char* after;
        bool modified;
    } cases[] = {
        {"Dyno run\r\n3rd gear\r\n", nullptr, nullptr, "", "Dyno run\r\n3rd gear\r\n", false},
        {"Dyno run\r\n3rd gear", nullptr, "\nwet", "", "Dyno run\r\n3rd gear\r\nwet", true},
        {"Dyno run\n3rd gear", nullptr, nullptr, "", "Dyno run\n3rd gear", false},
        {"Dyno run\n3rd gear", nullptr, "\nwet", "", "Dyno run\n3rd gear\nwet", true},
        {"Dyno run\r\n3rd gear", "Pull 1", nullptr, "Pull 1", "Dyno run\r\n3rd gear", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.comment);
        CLogGraphDlg* w = Open(MakeLog({10, 10}));
        SessionRecord* s = w->CurrentSession();
        s->comment = c.comment;
        ASSERT_FALSE(w->Modified());
        OnNextModal info([&](QWidget* m) {
            auto* dlg = dynamic_cast<CSessionInfoDlg*>(m);
            ASSERT_NE(dlg, nullptr);
            if (&c == &cases[0]) {
                EXPECT_TRUE(dlg->grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/session-info.png")));
            }
            if (c.typedName) dlg->NameEdit()->setText(c.typedName);
            if (c.appended) {
                dlg->CommentEdit()->moveCursor(QTextCursor::End);
                dlg->CommentEdit()->insertPlainText(c.appended);
            }
            auto* ok = dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
            ok->click();
        });
        Choose(w, 2, {"Edit Session Info"});
        ASSERT_EQ(info.Title(), "Session Info");
        EXPECT_EQ(s->comment, c.after);
        EXPECT_EQ(s->name, c.name);
        EXPECT_EQ(bool(w->Modified()), c.modified);
    }
}
