// The information dialog's writes to a slow device: the stoichiometric ratio
// and the sensor switch run whole, their read-back and the calibration reset
// included, when the user leaves the sheet in their middle; the leave is
// taken once the handler has returned, and the dialog it closes goes only
// then (the program used to crash there).

#include <QDialogButtonBox>

#include <gtest/gtest.h>

#include "WriteRunSupport.h"

namespace {

using namespace vq;
using namespace slowdevice;
using namespace writerun;

// Picks the entry holding `want` in one of the information dialog's lists.
std::function<void(Csheet*, CPropertyPage*)> PickInInfo(QComboBox* (CVQInfo::*list)() const, const char* want) {
    return [list, want](Csheet* sheet, CPropertyPage*) {
        if (auto* info = dynamic_cast<CVQInfo*>(sheet->InfoDialog())) PickOther((info->*list)(), want);
    };
}

// Switches the sensor to the LSU 4.9, clicking "Proceed" in the warning.
void PickNewSensor(Csheet* sheet, CPropertyPage* page) {
    PollUntil(sheet, [] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!dynamic_cast<CSensorWarning*>(top) || !top->isVisible()) continue;
            for (QPushButton* b : top->findChildren<QPushButton*>())
                if (b->text() == "Proceed") UserClick(b);
            return true;
        }
        return false;
    });
    PickInInfo(&CVQInfo::SensorList, "4.9")(sheet, page);
}

vqsim::SimIdentity Firmware(uint16_t version, uint8_t variant = 0) {
    vqsim::SimIdentity id;
    id.firmwareVersion = version;
    if (variant) id.variant = variant;
    return id;
}

// Each leaves while the handler's first command waits for its slow answer
// (300 ms: slow, yet clear of the 500 ms deadline on a busy machine).
std::vector<WriteRow> InfoRows() {
    const auto nothing = [](CPropertyPage*) { return true; };
    const auto ratio = PickInInfo(&CVQInfo::RatioList, "LPG");
    const vqsim::SimIdentity vq1 = Firmware(0x1400, 2);
    std::vector<WriteRow> rows;
    // The first-generation meters read the ratio back with 'l' and get no
    // closing 'X'; the gauges and controllers write their image first and
    // take the ratio back from it.
    rows.push_back({"ratio, VQ-1", 0, vq1, 0, nothing, ratio, "Ll", 1, kWriteNotAnswered, {}, "", 0, 300});
    rows.push_back({"ratio, type 3", 3, {}, 0, nothing, ratio, "Ll", 1, kWriteNotAnswered, {}, "", 0, 300});
    rows.push_back({"ratio, type 16", 16, {}, 0, nothing, ratio, "CL", 1, kWriteNotAnswered, {}, "X", 0, 300});
    rows.push_back({"ratio, type 28", 28, {}, 0, nothing, ratio, "CL", 1, kWriteNotAnswered, {}, "X", 0, 300});
    // Every switch ends with the calibration reset 'k'; the VQ-2 stores the
    // choice ('s') and is identified again ('S') before it.
    rows.push_back({"sensor, VQ-1", 0, vq1, 0, nothing, PickNewSensor, "ik", 1, kWriteNotAnswered, {}, "", 0, 300});
    rows.push_back({"sensor, VQ-2", 6, Firmware(0x1200), 0, nothing, PickNewSensor, "isSk", 1, kWriteNotAnswered,
                    {}, "Xs", 0, 300});
    rows.push_back({"sensor, type 29", 29, {}, 0, nothing, PickNewSensor, "ik", 1, kWriteNotAnswered, {}, "X", 0,
                    300});
    return rows;
}

class InfoDialogWrite : public WriteRunTest {};

TEST_F(InfoDialogWrite, LeavingDuringTheWriteTakesTheLeaveOnceTheHandlerHasReturned) {
    for (const WriteRow& row : InfoRows()) {
        for (const Leave way : {Leave::Close, Leave::Escape, Leave::CloseButton}) {
            SCOPED_TRACE(std::string(row.name) + ", " + Name(way));
            const Outcome out = RunOn(row, way, false);
            ASSERT_TRUE(out.started);
            EXPECT_EQ(out.results, std::vector<int>{QDialog::Rejected});
            EXPECT_EQ(out.afterStart, row.sequence + row.closing);
            EXPECT_EQ(out.told, std::vector<std::string>{});
            EXPECT_EQ(out.asked, std::vector<std::string>{});
        }
    }
}

} // namespace
