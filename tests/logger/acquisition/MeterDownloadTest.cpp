// The meter's log memory: page decoding, sessions split on jumps in the
// sample numbers, and the download and reset against the simulated meter,
// whose command journal shows what the program sent.
#include "acquisition/MeterDownload.h"

#include "MeterDownloadDlg.h"

#include "SimChain.h"
#include "SimProcess.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "znx/znx.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <cstring>

using namespace tq;

namespace {

std::array<uint8_t, kMeterPageBytes> Page(int valid, uint32_t first) {
    std::array<uint8_t, kMeterPageBytes> p{};
    p[0] = uint8_t(valid);
    p[1] = uint8_t(first >> 16);
    p[2] = uint8_t(first >> 8);
    p[3] = uint8_t(first);
    return p;
}

TEST(MeterLogPage, TenBitValuesComeFromTheRightBits) {
    struct Case {
        size_t byte;  // offset in the page
        uint8_t value;
        int sample, channel, code;
    };
    // Record k starts at 16 + 15k; value j takes bits 10j .. 10j + 9 of it.
    const Case cases[] = {
        {16, 0x01, 0, 0, 1},            // bit 0: sample 0, channel 0
        {17, 0x04, 0, 1, 1},            // bit 10: channel 1
        {17, 0x03, 0, 0, 0x300},        // bits 8-9: the top of channel 0
        {16 + 7, 0x08, 0, 5, 0x200},    // bit 59: the top of channel 5
        {16 + 7, 0x20, 1, 0, 0x002},    // bit 60 starts sample 1's channel 0; bit 61 is its second
        {16 + 14, 0xC0, 1, 5, 0x300},   // bits 118-119: the top of sample 1's channel 5
        {16 + 15, 0x01, 2, 0, 1},       // record 1 holds samples 2 and 3
        {16 + 15 * 15 + 14, 0x80, 31, 5, 0x200},  // last bit of the last record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.byte);
        auto p = Page(32, 0);
        p[c.byte] = c.value;
        MeterLogPage out;
        ASSERT_EQ(DecodeMeterLogPage(p.data(), out), 0);
        EXPECT_EQ(out.samples[size_t(c.sample)][size_t(c.channel)], c.code);
        int others = 0;
        for (auto& s : out.samples)
            for (int16_t v : s) others += v != 0;
        EXPECT_EQ(others, 1);
    }
}

TEST(MeterLogPage, CountsAndEnd) {
    MeterLogPage out;
    EXPECT_EQ(DecodeMeterLogPage(Page(0, 5).data(), out), 1);
    EXPECT_EQ(DecodeMeterLogPage(Page(255, 5).data(), out), 1);
    ASSERT_EQ(DecodeMeterLogPage(Page(40, 0x123456).data(), out), 0);
    EXPECT_EQ(out.valid, 32);  // more than a page holds is clamped
    EXPECT_EQ(out.firstNumber, 0x123456u);
}

TEST(MeterLogSessions, JumpsInSampleNumbersStartSessions) {
    MeterLogSessions s;
    EXPECT_EQ(s.StoreMeterLogPage(Page(32, 100).data()), 0);
    EXPECT_EQ(s.StoreMeterLogPage(Page(16, 200).data()), 0);
    EXPECT_EQ(s.StoreMeterLogPage(Page(16, 216).data()), 0);  // continues across pages
    EXPECT_EQ(s.StoreMeterLogPage(Page(3, 100).data()), 0);   // numbering back down: a session too
    EXPECT_EQ(s.StoreMeterLogPage(Page(0, 0).data()), 1);
    EXPECT_EQ(s.downloaded(), 67 + 3 * 2);
    SessionRecord* list = s.Finish();
    ASSERT_EQ(CountSessions(list), 3);
    EXPECT_EQ(int32_t(GetSessionAt(0, list)->count), 32);
    EXPECT_EQ(int32_t(GetSessionAt(1, list)->count), 32);
    EXPECT_EQ(int32_t(GetSessionAt(2, list)->count), 3);
    EXPECT_EQ(GetSessionAt(1, list)->raw[5]->size(), 32u);  // trimmed
    EXPECT_FALSE(GetSessionAt(0, list)->HasSlot(6));
    FreeSessionList(list);
}

TEST(MeterStatusReply, FieldsAndDeviceRow) {
    struct Case {
        const char* code;
        uint8_t row;
    };
    const Case cases[] = {{"VQTR", 0}, {"DUFC", 1}, {"VQ2X", 8}, {"vqtr", 255}, {"ABCD", 255}};
    for (const Case& c : cases) {
        uint8_t r[15] = {0x12, 0x34, 0, 0, 0, 0, 7, 8, 0x04, 0x80, 1, 2, 3, 4, 5};
        std::memcpy(r + 2, c.code, 4);
        MeterStatus s;
        ParseMeterStatus(r, s);
        EXPECT_EQ(s.typeIndex, c.row) << c.code;
        EXPECT_EQ(s.fillLevel, 0x1234);
        EXPECT_EQ(s.address, 0x0480);
        EXPECT_EQ(s.kept6[1], 8);
        EXPECT_EQ(s.kept10[4], 5);
    }
}

TEST(MeterChannelSet, MixtureAndFiveInputsOfTheMeter) {
    CLogDocument doc;
    auto chained = std::make_unique<CChannel>(1, false, false, 14.7f);
    chained->deviceType = 3;  // from another device of a chain: goes
    doc.PlaceAnalog(1, std::move(chained));
    auto kept = std::make_unique<CChannel>(2, false, false, 14.7f);
    kept->deviceType = 0;
    kept->name = "Boost";
    doc.PlaceAnalog(9, std::move(kept));  // the meter's input 2, in another slot
    auto mixture = std::make_unique<CChannel>(0, false, true, 14.7f);
    mixture->deviceType = 0;
    mixture->name = "Lambda";
    doc.PlaceAnalog(4, std::move(mixture));  // where input 4 goes: moved, not dropped
    PrepareMeterChannelSet(doc);
    ASSERT_TRUE(doc.Analog(0) && doc.Analog(0)->IsMixture());
    EXPECT_EQ(doc.Analog(0)->name, "Lambda");
    ASSERT_TRUE(doc.Analog(2));
    EXPECT_EQ(doc.Analog(2)->name, "Boost");
    EXPECT_FALSE(doc.Analog(9));
    for (int n : {1, 3, 4, 5}) {
        ASSERT_TRUE(doc.Analog(n)) << n;
        EXPECT_EQ(doc.Analog(n)->name, "Input_" + std::to_string(n));
        EXPECT_EQ(doc.Analog(n)->deviceInput, n);
        EXPECT_EQ(doc.Analog(n)->deviceType, 0);
    }
}

QApplication& App() {
    static int argc = 1;
    static char name[] = "meter_download_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// The simulated meter on a pseudo-terminal, opened for meter commands as
// the dashboard opens it when the acquisition is idle.
class MeterOnSim : public ::testing::Test {
protected:
    void Start(std::vector<std::string> args) {
        App();
        ASSERT_TRUE(sim.Start(ZNXSIM_PATH, args));
        setenv("TRAKMERE_COMPORTS", ("3=" + sim.ptyPath()).c_str(), 1);
        ASSERT_EQ(ZnxOpen(3, ZNX_MODE_METER), 0);
        Acquisition().downloadMode = 1;
        Acquisition().pauseAck = 1;
        sim.Command("meter");  // from here on
    }
    void TearDown() override {
        Acquisition().downloadMode = 0;
        Acquisition().pauseAck = 0;
        Acquisition().pauseRequest = 0;
        ZnxClose();
        sim.Stop();
        unsetenv("TRAKMERE_COMPORTS");
    }
    // The meter commands it took since the last ask.
    std::string Journal() { return sim.Command("meter").substr(6); }

    znxsim::SimProcess sim;
    ScriptedMessageSink sink;
    ScopedMessageSink scope{&sink};
};

TEST_F(MeterOnSim, TwoSessionsDownloadAndCommandModeEndsWithPRWX) {
    Start({"--log-samples", "32", "--log-sessions", "2"});
    CLogDocument doc;
    ASSERT_EQ(DownloadMeterLog(doc), kMeterDownloadDone);
    const znxsim::MeterMemory memory(32, 2);
    ASSERT_EQ(CountSessions(doc.sessions), 2);
    for (int s = 0; s < 2; ++s) {
        const SessionRecord* session = GetSessionAt(s, doc.sessions);
        ASSERT_EQ(int32_t(session->count), 32);
        for (int k : {0, 17, 31})
            for (int c = 0; c < 6; ++c)
                EXPECT_EQ((*session->raw[size_t(c)])[size_t(k)], znxsim::MeterMemory::Code(memory.FirstNumber(s) + k, c));
    }
    // Three pages (the third says "no more"), then the block before the
    // status address is read back and written, and command mode is left.
    const std::string j = Journal();
    EXPECT_EQ(j.substr(j.find('d')), "dddPRWX") << j;
    EXPECT_EQ(Acquisition().pauseRequest.load(), 0);
    EXPECT_TRUE(sink.ShownTexts().empty());
}

TEST_F(MeterOnSim, AStatusAddressBelow128SkipsTheBlockRewrite) {
    Start({"--log-samples", "5", "--status-address", "64"});
    CLogDocument doc;
    ASSERT_EQ(DownloadMeterLog(doc), kMeterDownloadDone);
    EXPECT_EQ(CountSessions(doc.sessions), 1);
    const std::string j = Journal();
    EXPECT_EQ(j.substr(j.find('d')), "ddPX") << j;
}

TEST_F(MeterOnSim, AMeterThatStopsAnsweringLeavesNoPartialLog) {
    Start({"--log-samples", "64", "--log-sessions", "2", "--pages-answered", "3"});
    CLogDocument doc;
    EXPECT_EQ(DownloadMeterLog(doc), kMeterDownloadFailed);
    EXPECT_EQ(doc.sessions, nullptr);  // the meter still holds them all
    const std::string j = Journal();
    EXPECT_EQ(j.back(), 'X') << j;     // and streams again
}

TEST_F(MeterOnSim, DeclinedQuestionCancelsAndLeavesCommandMode) {
    Start({"--log-samples", "40"});
    Acquisition().downloadMode = 0;  // the acquisition runs: the user is asked first
    sink.Answer(MsgResult::Cancel);
    CLogDocument doc;
    EXPECT_EQ(DownloadMeterLog(doc), kMeterDownloadCancelled);
    ASSERT_EQ(sink.Shown().size(), 1u);
    EXPECT_EQ(sink.Shown()[0].buttons, MsgButtons::OkCancel);
    const std::string j = Journal();
    EXPECT_EQ(j.find('d'), std::string::npos) << j;
    EXPECT_EQ(j.back(), 'X') << j;
}

TEST_F(MeterOnSim, ResetClearsTheMemoryOrSaysItCouldNot) {
    Start({"--log-samples", "40"});
    EXPECT_EQ(ResetMeterLog(), 1);
    EXPECT_EQ(Journal(), "SSDPRWX");
    EXPECT_EQ(Acquisition().deviceBusy.load(), 0);
    CLogDocument doc;
    ASSERT_EQ(DownloadMeterLog(doc), kMeterDownloadDone);
    EXPECT_EQ(doc.sessions, nullptr);  // an empty log: the caller says so

    EXPECT_EQ(sim.Command("slow 2500"), "slow 2500");  // the status reply misses its time
    EXPECT_EQ(ResetMeterLog(), 0);
    EXPECT_EQ(sink.ShownTexts(), std::vector<std::string>{LoadString(kStrMeterResetFailed)});
}

// The progress dialog counts the data sets as they come; Cancel stops the
// thread at its next page and nothing of the log is taken.
TEST_F(MeterOnSim, ProgressDialogShowsTheCountAndCancels) {
    Start({"--log-samples", "320", "--slow", "150"});
    CLogDocument doc;
    QString shown;
    bool grabbed = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<CMeterDownloadDlg*>(QApplication::activeModalWidget());
        if (!dlg || dlg->countLabel()->text().startsWith(QLatin1String("0 "))) return;
        shown = dlg->countLabel()->text();
        const char* out = std::getenv("TRAKMERE_BINARY_DIR");
        grabbed = dlg->grab().save(QString(out ? out : ".") + "/meter-download-progress.png");
        dlg->cancelButton()->click();
        poll.stop();
    });
    poll.start(20);
    EXPECT_EQ(DownloadMeterLog(doc, MeterDownloadDialogRunner(nullptr)), kMeterDownloadCancelled);
    EXPECT_TRUE(grabbed);
    EXPECT_TRUE(shown.endsWith(QLatin1String(" Data Sets downloaded"))) << shown.toStdString();
    EXPECT_EQ(doc.sessions, nullptr);
    const std::string j = Journal();
    EXPECT_EQ(j.back(), 'X') << j;

    EXPECT_EQ(sim.Command("slow 0"), "slow 0");
    ASSERT_EQ(DownloadMeterLog(doc, MeterDownloadDialogRunner(nullptr)), kMeterDownloadDone);
    ASSERT_EQ(CountSessions(doc.sessions), 1);
    EXPECT_EQ(int32_t(doc.sessions->count), 320);
}

} // namespace
