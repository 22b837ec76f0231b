#pragma once
// The gauge and controller pages against simulated devices: typing, clicking
// and choosing like a user, and reading what the device received.

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <string>
#include <vector>

#include "PageFixture.h"
#include "platform/ByteCodec.h"
#include "vqpages/GaugePage.h"

namespace pagetest {

class GaugePageTest : public PageTest {
protected:
    using Bytes = std::vector<uint8_t>;

    static void Type(vq::GaugePage& page, int id, const char* text) {
        auto* edit = page.ControlAs<QLineEdit>(id);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    static std::string Text(vq::GaugePage& page, int id) { return page.ControlAs<QLineEdit>(id)->text().toStdString(); }
    static void Click(vq::GaugePage& page, int id) { QTest::mouseClick(page.Control(id), Qt::LeftButton); }
    static void Choose(QComboBox* list, int row) {
        list->setCurrentIndex(row);
        list->activated(row);  // as a user's choice
    }
    static int Word(const Bytes& data, size_t at) { return tq::LoadLE16(&data[at]); }
    // Types the values into the boxes and programs; the image the device got.
    Bytes Program(vqsim::SimDevice& device, vq::GaugePage& page,
                  std::initializer_list<std::pair<int, const char*>> typed) {
        for (const auto& [id, text] : typed) Type(page, id, text);
        EXPECT_TRUE(page.OnProgram());
        return LastData(device, 'C');
    }
};

} // namespace pagetest
