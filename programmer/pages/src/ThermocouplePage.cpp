/*
 * Lets one thermocouple input be used for the EGT or the CHT range, held as one bit per input in
 * the first byte of image1. OnSetActive copies that byte into m_byte, list choices edit only
 * m_byte, and OnProgram sends it to the device before copying it into the store. OnKillActive
 * offers to program an unsent change when the page is left.
 */
#include "vqpages/ThermocouplePage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"

namespace vq {

// Masked to 0–3, so the input selects one of the low four bits.
CFJ4Page1::CFJ4Page1(int input) : CPropertyPage("Input 1"), m_input(input & 3) {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Input used as:", this));
    m_list = new QComboBox(this);
    m_list->setObjectName("list1372");
    row->addWidget(m_list, 1);
    layout->addLayout(row);
    layout->addStretch(1);
    m_program = new QPushButton("Program", this);
    m_program->setObjectName("button1373");
    layout->addWidget(m_program, 0, Qt::AlignRight);
    connect(m_list, QOverload<int>::of(&QComboBox::activated), this, [this](int i) { OnRangeChange(i); });
    connect(m_program, &QPushButton::clicked, this, [this] { OnProgram(); });
}

bool CFJ4Page1::OnSetActive() {
    // Reloaded from the store on each activation, so an unprogrammed edit is dropped on return.
    m_byte = Stores().image1[0];
    m_list->clear();
    m_list->addItem("EGT Range");
    m_list->addItem("CHT Range");
    m_list->setCurrentIndex((m_byte >> m_input) & 1);
    m_program->setEnabled(false);
    return true;
}

void CFJ4Page1::OnRangeChange(int entry) {
    const uint8_t bit = uint8_t(1u << m_input);
    const bool set = m_byte & bit;
    // For example, input 2 uses bit 0x04. A choice that matches the current bit changes nothing
    // and leaves Program as it was.
    if (entry == 0 && set) m_byte &= uint8_t(~bit);
    else if (entry == 1 && !set) m_byte |= bit;
    else return;
    m_program->setEnabled(true);
}

void CFJ4Page1::OnProgram() {
    ImageStore& store = Stores().image1;
    uint8_t ack = 0;
    DeviceWrite write;
    // The store is only updated when the command reports one reply byte.
    if (DeviceCommand('C', &m_byte, 1, &ack, 1) != 1) {
        // The device did not take it: keep the change to program again.
        tq::ShowMessage(tq::LoadString(kMsgCantAccessDevice), tq::MsgButtons::Ok, tq::MsgIcon::Stop);
        return;
    }
    store[0] = m_byte;
    m_program->setEnabled(false);
}

bool CFJ4Page1::OnKillActive() {
    if (m_byte != Stores().image1[0] &&
        tq::ShowMessage(1249, tq::MsgButtons::YesNo, tq::MsgIcon::Question) == tq::MsgResult::Yes)
        OnProgram();
    return true;
}

} // namespace vq
