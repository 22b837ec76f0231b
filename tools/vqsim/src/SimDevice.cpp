#include "vqsim/SimDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/ByteCodec.h"
#include "vqdevice/DeviceTables.h"

namespace vqsim {
namespace {

// Default contents: a pattern that differs per type and per byte, so a test
// sees at once whether bytes landed in the right place.
std::vector<uint8_t> Pattern(size_t length, int seed) {
    std::vector<uint8_t> v(length);
    for (size_t i = 0; i < length; ++i) v[i] = uint8_t(i * 31 + size_t(seed) * 7 + 1);
    return v;
}

bool IsInputBoxWithExtension(int type) { return type == 2 || type == 9 || type == 10; }
bool HasTroubleCodes(int type) { return type == 6 || (type >= 13 && type <= 15); }
bool IsAnalogGauge(int type) { return type >= 21 && type <= 26; }

// Where the loader keeps the 64-byte pieces of the analog gauges (types 21-26).
constexpr uint32_t kPieceBase = 0x0A00;
constexpr size_t kPieceSize = 5632;

// The 12 bytes the upload puts just below the loader so a restart runs into it.
constexpr uint8_t kLoaderStub[12] = {0xF8, 0x94, 0x11, 0x24, 0x82, 0xE0, 0x8E, 0xBF, 0x8F, 0xEF, 0x8D, 0xBF};

} // namespace

SimDevice::SimDevice(int typeIndex, const SimIdentity& identity) : m_type(typeIndex) {
    const vq::DeviceType* t = vq::FindDeviceType(typeIndex);

    // Identify reply. Defaults: firmware 1.10, the ATM64 for the families
    // that write numbered 256-byte blocks and the controllers, the ATM16 for
    // the rest; the input boxes may take a chain position, have the extension
    // image and a name.
    const bool bigPart = typeIndex == 6 || (typeIndex >= 13 && typeIndex <= 15) || typeIndex >= 28;
    uint16_t firmware = identity.firmwareVersion.value_or(0x1100);
    std::string code = identity.code.value_or(t ? std::string(t->code, 4) : std::string("????"));
    code.resize(4, ' ');
    uint8_t processor = identity.processor.value_or(bigPart ? 5 : 2);
    uint8_t variant = identity.variant.value_or(0);
    uint16_t value = identity.value.value_or(0x3000);
    uint8_t subVariant = identity.subVariant.value_or(0);
    std::vector<uint8_t> caps = identity.capabilities.value_or(
        std::vector<uint8_t>{0, uint8_t(t && t->read == vq::ImageRead::InputBox ? 0x07 : 0), 0, 0});
    caps.resize(4, 0);
    tq::StoreBE16(m_identify, firmware);
    std::memcpy(m_identify + 2, code.data(), 4);
    m_identify[6] = processor;
    m_identify[7] = variant;
    tq::StoreBE16(m_identify + 8, value);
    m_identify[10] = subVariant;
    std::memcpy(m_identify + 11, caps.data(), 4);
    if (identity.alternateCode) {
        m_alternateCode = *identity.alternateCode;
        m_alternateCode.resize(4, ' ');
    }

    const size_t imageLength = t ? size_t(t->imageLength) : 0;
    m_image = Pattern(imageLength, typeIndex);
    m_extension = Pattern(64, typeIndex + 40);
    m_limits = Pattern(33, 4);
    // Sane display limits: minimum 100, maximum 900 on both pairs.
    for (size_t off : {23u, 29u}) {
        tq::StoreLE16(&m_limits[off], 100);
        tq::StoreLE16(&m_limits[off + 2], 900);
    }
    m_limits[1] = 0xE0;  // slot 0 as AFR, as the display leaves the factory
    m_colours = Pattern(42, 5);
    m_displayMemory = Pattern(0x4000, 6);
    DefaultAnalogOutputs();
    DefaultGaugeSettings();
    DefaultInputBoxImages();
    m_troubleCodes = std::vector<uint8_t>(33, 0);
    m_troubleCodes[0] = 2;  // two stored codes: P0171 and P0420
    tq::StoreLE16(&m_troubleCodes[1], 0x0171);
    tq::StoreLE16(&m_troubleCodes[3], 0x0420);
    // An ECU on CAN that offers the common engine values.
    SetObdStatus(1, {0x01, 0x03, 0x04, 0x05, 0x06, 0x07, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x14, 0x15,
                     0x1F, 0x21, 0x2F, 0x33, 0x42, 0x46});
    m_name = t ? std::string(t->displayName).substr(0, 8) : "SIM";
    m_clock.assign(6, 0);
    size_t ratioOffset = 0;
    if (RatioInImage(&ratioOffset)) m_image[ratioOffset] = uint8_t(m_ratio10);
}

// Curves a device leaves the factory with, where each type keeps them: the
// page then shows a sane curve instead of programming the factory one.
void SimDevice::DefaultAnalogOutputs() {
    auto put = [](std::vector<uint8_t>& v, size_t at, std::initializer_list<int> words) {
        for (int w : words) {
            tq::StoreLE16(&v[at], uint16_t(w));
            at += 2;
        }
    };
    if (m_type == 0 && tq::LoadBE16(m_identify) < 0x1500) {
        // Big-endian words, voltages in quarters; then the 'q' words.
        m_analogOut.assign(28, 0);
        const int words[8] = {500, 1523, 0, 1023, 958, 1022, 225, 21};
        for (int i = 0; i < 8; ++i) tq::StoreBE16(&m_analogOut[size_t(2 * i)], uint16_t(words[i]));
        m_advancedOut = {0x90, 0x5C, 0x00, 0x5C, 0x00, 0x5C, 0x00, 0x5C};
    } else {
        m_analogOut.assign(28, 0);
        m_analogOut[0] = 1;
        put(m_analogOut, 2, {500, 1523, 0, 4095, 0x8171, 0x8171});
        m_analogOut[14] = 1;
        put(m_analogOut, 16, {958, 1022, 900, 84, 0x84B4, 0x84B4});
        m_advancedOut = Pattern(8, 8);
    }
    switch (m_type) {
    case 6:
        put(m_image, 25, {500, 1523, 0, 4095, 958, 1022, 900, 84, 0, 0, 0, 0});
        m_image[22] = 0x00;
        m_image[23] = 0x00;
        m_image[2] &= 0x7F;
        break;
    case 7: case 21: case 27:
        put(m_image, 16, {500, 1523, 0, 4095, 958, 1022, 900, 84, 0, 0, 0, 0});
        m_image[3] = 0x00;
        break;
    case 28: case 29: case 30: case 31:
        put(m_image, 8, {500, 1523, 0, 1008, 0, 0});  // device units: 1008 × 4.0625 = 4095
        m_image[3] = 0x00;
        break;
    case 32:
        put(m_image, 12, {500, 1523, 0, 1008, 0, 0});
        m_image[10] = 0x00;
        break;
    default:
        break;
    }
}

// Settings a gauge, an OBD-II interface or a controller leaves the factory
// with, where the pattern would give values no device holds.
void SimDevice::DefaultGaugeSettings() {
    auto put = [](std::vector<uint8_t>& v, size_t at, std::initializer_list<int> words) {
        for (int w : words) {
            tq::StoreLE16(&v[at], uint16_t(w));
            at += 2;
        }
    };
    switch (m_type) {
    case 6:  // CAN, four channels: RPM, vehicle speed, coolant, mass air flow
        m_image[1] = 1;
        m_image[2] = uint8_t((m_image[2] & 0xE0) | 4);
        for (size_t i = 0; i < 16; ++i) m_image[3 + i] = 0;
        m_image[3] = 1;
        m_image[4] = 7;
        m_image[5] = 8;
        m_image[6] = 5;
        put(m_image, 19, {0});
        break;
    case 13: case 14: case 15:
        std::fill(m_image.begin(), m_image.end(), uint8_t(0));
        m_image[0] = 4;
        put(m_image, 2, {1, 7, 8, 5});
        break;
    case 20: case 25:  // PSI, overboost 20 PSI off, a trace from 0 to 30 PSI
        m_image[0] = 0;
        put(m_image, 1, {0, 400, 238, 100, 100, 214, 329, 400});
        m_image[17] = 1;
        m_image[18] = 0;
        m_image[19] = 3;
        put(m_image, 20, {550, 350, 450, 550, 600});
        break;
    case 7:  // air/fuel display, needle bar from lambda 0.5 to 1.5
        m_image[1] = 0;
        m_image[2] = 0;
        put(m_image, 4, {500, 1523, 500, 900, 1300, 1500});
        break;
    case 16:
        m_image[0] = 255;
        m_image[2] = 0;
        m_image[3] = 0;
        put(m_image, 4, {500, 1523, 500, 900, 1300, 1500});
        break;
    case 17: case 22: case 23: case 24:  // PSI and °F, low pressure alarm at 15 PSI on
        m_image[0] = 0;
        put(m_image, 1, {0, 100, 100, 0x8000 | 15});
        m_image[9] = 0;
        m_image[10] = 1;
        put(m_image, 11, {120, 220, 250, 280, 250, 120});
        break;
    case 18:  // °F; voltage needles 19.0, 14.43, 9.86 and 7.0 V
        m_image[0] = 0;
        put(m_image, 1, {120, 280, 0x8000 | 230, 120, 600, 1057, 1514, 1800, 1500, 1100});
        break;
    case 19: case 26:  // EGT in °F, bar display
        m_image[0] = 0;
        m_image[1] = 0;
        m_image[2] = 1;
        put(m_image, 3, {95, 760, 1520, 1999, 1750, 200});
        break;
    case 28: case 29: case 30: case 31:
        m_image[1] = 0;
        m_image[2] = 0;
        m_image[20] = 0;
        put(m_image, 21, {200});
        put(m_image, 23, {131});
        m_image[25] = 4;
        put(m_image, 26, {m_type == 31 ? 6550 : 152, 884, m_type == 31 ? 200 : 131});
        m_image[32] = 1;
        m_image[33] = 0;
        put(m_image, 34, {1023});
        m_image[37] = 1;
        m_image[38] = 100;
        m_image[39] = 0;
        m_image[40] = 0;
        break;
    default:
        break;
    }
}

void SimDevice::SetObdStatus(uint8_t connection, const std::vector<int>& supportedValues) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_obdStatus.assign(33, 0);
    m_obdStatus[0] = connection;
    // Value p is bit 31 - ((p - 1) mod 32) of little-endian word (p - 1) / 32.
    for (int p : supportedValues)
        if (p >= 1 && p <= 256) {
            const int bit = 31 - (p - 1) % 32;
            m_obdStatus[size_t(1 + (p - 1) / 32 * 4 + bit / 8)] |= uint8_t(1 << (bit % 8));
        }
}

void SimDevice::SetTroubleCodes(uint8_t count, const std::vector<uint16_t>& codes) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_troubleCodes.assign(33, 0);
    m_troubleCodes[0] = count;
    for (size_t i = 0; i < codes.size() && i < 16; ++i) tq::StoreLE16(&m_troubleCodes[1 + 2 * i], codes[i]);
}

void SimDevice::SetClearRefused(bool refused) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_clearRefused = refused;
}

// Input functions an input box could have been set up with: the pages then
// show real choices instead of whatever the pattern bytes would select.
void SimDevice::DefaultInputBoxImages() {
    if (m_type == 2 || m_type == 9 || m_type == 10) {
        const uint8_t selections[5] = {0, 0, 0, 1, 4};        // RPM, EGT, dwell, 3 bar MAP, sensor
        const uint8_t masks[5] = {0xB3, 0x83, 0x91, 0x9F, 0xB7};
        std::copy(selections, selections + 5, m_image.begin() + 60);
        std::copy(masks, masks + 5, m_image.begin() + 122);
        m_image[105] = 1;
        tq::StoreLE16(&m_image[106], 0x0004);   // RPM row 3 (4 cylinders) + 1
        tq::StoreLE16(&m_image[108], 1000);     // input 0's full-scale frequency
        tq::StoreLE16(&m_image[110], 0);
        tq::StoreLE16(&m_image[112], 0);
        tq::StoreLE16(&m_image[114], 22);       // the speed sensor's pulse frequency
        tq::StoreLE16(&m_image[116], 36);
        tq::StoreLE16(&m_image[118], 1);
        tq::StoreLE16(&m_image[120], 0);
        m_image[131] = 0;
        // Entries: frequencies of 1000 Hz with the positive edge; input 5 a
        // speed sensor of 806.726 pulses per mile (12907 / 2^4).
        const uint32_t entries[5] = {0x0083E8, 0x0083E8, 0x0083E8, 0x0083E8, 0x23326B};
        for (size_t i = 0; i < 5; ++i) {
            m_extension[3 * i] = uint8_t(entries[i] >> 16);
            m_extension[3 * i + 1] = uint8_t(entries[i] >> 8);
            m_extension[3 * i + 2] = uint8_t(entries[i]);
        }
    } else if (m_type == 12) {
        std::fill(m_image.begin(), m_image.end(), uint8_t(0));
        const uint8_t modes[4][7] = {{2, 0x40, 0x1F, 4, 0, 0, 0},      // custom RPM 8000, 4 cylinders
                                     {0, 0xF4, 0x01, 0, 0, 0, 0},      // frequency 500 Hz
                                     {3, 0, 0, 0, 0, 0, 0},            // 0..5 V
                                     {1, 0, 0, 0, 0, 0, 0}};           // speed sensor
        for (size_t i = 0; i < 4; ++i) std::copy(modes[i], modes[i] + 7, m_image.begin() + long(4 + 7 * i));
        const float pulses = 806.726f;
        uint32_t bits;
        std::memcpy(&bits, &pulses, 4);
        tq::StoreLE32(&m_image[4 + 21 + 1], bits);
        tq::StoreLE32(&m_image[32 + 4], 4000);   // the second input: 500 Hz
        for (size_t i = 0; i < 4; ++i) m_image[65 + i] = 1;
    } else if (m_type == 11) {
        m_image[0] = 0x05;  // inputs 1 and 3 in the cylinder-head range
    }
}

std::vector<uint8_t> SimDevice::IdentifyReply() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::vector<uint8_t>(m_identify, m_identify + 15);
}

bool SimDevice::RatioInImage(size_t* offset) const {
    switch (m_type) {
    case 6: case 7: case 21: case 27: case 28: case 29: case 30: case 31: *offset = 0; return true;
    case 16: *offset = 1; return true;
    case 32: *offset = 39; return true;
    default: return false;
    }
}

uint8_t SimDevice::Ack() const { return m_switches.wrongAck ? 0x00 : kAck; }

SimDevice::Family SimDevice::LoaderFamily() const {
    if (m_type == 6 || m_type == 14 || m_type == 15) return Family::A;
    if (m_identify[6] == 12) return Family::C;
    const vq::ProcessorInfo* p = vq::FindProcessor(m_identify[6]);
    if (!p || p->pageSize == 0) return Family::None;
    return Family::B;
}

// Flash sized by the processor: family B parts hold everything up to the
// loader (rounded up to a power of two); family C (processor 12) has two
// 0xF000-byte halves below its loader; family A counts 256-byte blocks, up to
// 2048 of them.
size_t SimDevice::FlashSize() const {
    switch (LoaderFamily()) {
    case Family::A: return 2048 * 256;
    case Family::C: return 0x20000;
    case Family::B: {
        size_t size = 0x400;
        while (size <= vq::FindProcessor(m_identify[6])->loaderStart) size <<= 1;
        return size;
    }
    case Family::None: return 0;
    }
    return 0;
}

int SimDevice::LoaderPageSize() const {
    if (LoaderFamily() == Family::A) return 256;
    const vq::ProcessorInfo* p = vq::FindProcessor(m_identify[6]);
    return p ? p->pageSize : 0;
}

size_t SimDevice::FlashAddress(uint32_t raw, Family family, long& lastAddress, int& bank) {
    size_t address = family == Family::A ? size_t(raw) * 256 : size_t(raw);
    if (family == Family::C) {
        if (lastAddress >= 0 && long(raw) <= lastAddress) bank ^= 1;
        lastAddress = long(raw);
        address += size_t(bank) * 0xF000;
    }
    return address;
}

// The analog gauges' loader (types 21-26) takes 64-byte pieces for a second
// memory with the same letters and overlapping addresses as its pages, so the
// letters alone cannot tell them apart. Our loader follows the upload's order
// instead: the write of the last program page (identify value - page size)
// switches 'W' to pieces; the next 'R' reads pages again, and the read of the
// last program page switches 'R' to pieces until the next 'W'.
int SimDevice::LoaderWriteLength() const {
    if (IsAnalogGauge(m_type) && m_phase == PiecePhase::PieceWrite) return 64;
    return LoaderPageSize();
}

void SimDevice::ResetLoaderPlan() {
    m_writeBank = m_readBank = 0;
    m_lastWriteAddress = m_lastReadAddress = -1;
    m_phase = PiecePhase::Main;
}

void SimDevice::EnterLoader() {
    m_loader = true;
    if (m_flash.size() != FlashSize()) m_flash.assign(FlashSize(), 0xFF);
    if (m_type == 10 && m_second.empty()) m_second.assign(0x10000, 0xFF);
    if (IsAnalogGauge(m_type) && m_pieces.empty()) m_pieces.assign(kPieceSize, 0xFF);
    ResetLoaderPlan();
}

int SimDevice::DataLength(uint8_t command) const {
    if (m_loader) {
        switch (command) {
        case 'S': case 'P': case 'X': return 0;
        case 'R': case 'r': return 2;
        case 'W': return 2 + LoaderWriteLength();
        case 'w': return m_type == 10 ? 2 + 256 : -1;
        default: return -1;
        }
    }
    const int image = vq::ConfigImageLength(m_type);
    switch (command) {
    case 'S': case 'P': case 'X': case 's': case 'l': case 'g': case 'h': case 'Z': case 'k':
    case 'K': case 'j': case 'n': case 'o': case 'q':
        return 0;
    case 'c': return image > 0 ? 0 : -1;
    case 'C': return image > 0 ? image : -1;
    case 'e': return IsInputBoxWithExtension(m_type) ? 0 : -1;
    case 'E': return IsInputBoxWithExtension(m_type) ? 64 : -1;
    case 'N': return 8;
    case 'L': return 2;
    case 'T': return 6;
    case 'O': return (m_type == 0 && tq::LoadBE16(m_identify) < 0x1500) ? 16 : 28;
    case 'Q': return 8;
    case 'i': return m_type == 4 ? 3 : 0;
    case 'm': case 'd': return m_type == 4 ? 0 : -1;
    case 'M': return m_type == 4 ? 33 : -1;
    case 'D': return m_type == 4 ? 42 : -1;
    case 'R': return m_type == 4 ? 2 : -1;
    case 'W': return m_type == 4 ? 2 + 128 : -1;
    default: return -1;
    }
}

void SimDevice::Receive(const uint8_t* data, size_t length, std::vector<SimChunk>* out) {
    std::lock_guard<std::mutex> lock(m_lock);
    for (size_t i = 0; i < length; ++i) {
        const uint8_t b = data[i];
        if (m_switches.echo) out->push_back({{b}, 0});
        if (!m_haveCommand) {
            m_current = SimCommand{};
            m_current.command = b;
            m_current.loader = m_loader;
            const int need = DataLength(b);
            if (need < 0) {
                // A letter this device does not know: noted, not answered.
                m_log.push_back(m_current);
                continue;
            }
            m_need = need;
            m_haveCommand = true;
        } else {
            m_current.data.push_back(b);
        }
        if (int(m_current.data.size()) < m_need) continue;

        m_haveCommand = false;
        m_log.push_back(m_current);
        std::vector<uint8_t> reply;
        if (m_current.loader) ExecuteLoader(m_current, &reply);
        else Execute(m_current, &reply);
        const bool quiet = m_switches.silent;
        // A device that stops answering mid-session: the counted commands are
        // still answered, every later one is not.
        if (m_switches.silentAfter > 0 && --m_switches.silentAfter == 0) m_switches.silent = true;
        if (quiet || reply.empty()) continue;
        if (m_switches.shortReply) reply.pop_back();
        if (!reply.empty()) out->push_back({std::move(reply), m_switches.replyDelayMs});
        const int late = m_switches.lateBytes;
        if (late > 0) out->push_back({std::vector<uint8_t>(size_t(late), 0xEE), m_switches.lateDelayMs});
    }
}

void SimDevice::Execute(const SimCommand& c, std::vector<uint8_t>* reply) {
    const std::vector<uint8_t>& d = c.data;
    size_t ratioOffset = 0;
    const bool ratioInImage = RatioInImage(&ratioOffset);
    m_session = c.command != 'X';
    switch (c.command) {
    case 'S':
        reply->assign(m_identify, m_identify + 15);
        if (!m_alternateCode.empty() && ++m_identifies % 2 == 0)
            std::copy(m_alternateCode.begin(), m_alternateCode.end(), reply->begin() + 2);
        break;
    case 'c':
        *reply = m_image;
        break;
    case 'C':
        m_image = d;
        if (ratioInImage) m_ratio10 = m_image[ratioOffset];
        reply->push_back(Ack());
        break;
    case 'e': *reply = m_extension; break;
    case 'E': m_extension = d; reply->push_back(Ack()); break;
    case 'n': {
        reply->assign(8, 0);
        std::memcpy(reply->data(), m_name.data(), std::min<size_t>(8, m_name.size()));
        break;
    }
    case 'N':
        m_name = tq::FixedFieldText(reinterpret_cast<const char*>(d.data()), 8);
        reply->push_back(Ack());
        break;
    case 'l':
        reply->resize(2);
        tq::StoreBE16(reply->data(), uint16_t(ratioInImage ? m_image[ratioOffset] : m_ratio10));
        break;
    case 'L':
        m_ratio10 = tq::LoadBE16(d.data());
        if (ratioInImage) m_image[ratioOffset] = uint8_t(m_ratio10);
        reply->push_back(Ack());
        break;
    case 'm': *reply = m_limits; break;
    case 'M': m_limits = d; reply->push_back(Ack()); break;
    case 'd': *reply = m_colours; break;
    case 'D': m_colours = d; reply->push_back(Ack()); break;
    case 'R': {
        const size_t address = tq::LoadBE16(d.data());
        if (address + 128 <= m_displayMemory.size())
            reply->assign(m_displayMemory.begin() + long(address), m_displayMemory.begin() + long(address + 128));
        break;
    }
    case 'W': {
        const size_t address = tq::LoadBE16(d.data());
        if (address + 128 <= m_displayMemory.size()) {
            std::copy(d.begin() + 2, d.end(), m_displayMemory.begin() + long(address));
            reply->push_back(Ack());
        }
        break;
    }
    case 'P':
        if (LoaderFamily() == Family::None) {
            reply->push_back('?');  // no loader of ours on this processor
        } else {
            EnterLoader();
            reply->push_back(Ack());
        }
        break;
    case 'X':
        break;  // the session ends; no answer outside the loader
    case 's':
        if (m_type == 6) reply->push_back(Ack());
        break;
    case 'T': m_clock = d; reply->push_back(Ack()); break;
    case 'o': {
        const size_t n = (m_type == 0 && tq::LoadBE16(m_identify) < 0x1500) ? 16 : 28;
        reply->assign(m_analogOut.begin(), m_analogOut.begin() + long(n));
        break;
    }
    case 'O': std::copy(d.begin(), d.end(), m_analogOut.begin()); reply->push_back(Ack()); break;
    case 'q': *reply = m_advancedOut; break;
    case 'Q': m_advancedOut = d; reply->push_back(Ack()); break;
    case 'Z': reply->push_back(Ack()); break;
    case 'k':
        if (HasTroubleCodes(m_type)) *reply = m_troubleCodes;
        else reply->push_back(Ack());
        break;
    case 'K':
        if (!HasTroubleCodes(m_type)) {
            reply->push_back(Ack());
        } else if (m_clearRefused) {
            reply->push_back(0);
        } else {
            std::fill(m_troubleCodes.begin(), m_troubleCodes.end(), uint8_t(0));
            reply->push_back(1);
        }
        break;
    case 'g': reply->push_back(m_sensorType); break;
    case 'h': m_sensorType = 1; reply->push_back(Ack()); break;
    case 'i':
        if (m_type != 4) m_sensorType = 2;
        reply->push_back(Ack());
        break;
    case 'j': {
        if (HasTroubleCodes(m_type)) {
            *reply = m_obdStatus;
            break;
        }
        // Live data: a running counter, then a slowly changing pattern.
        reply->resize(33);
        (*reply)[0] = m_liveCounter++;
        for (size_t i = 1; i < 33; ++i) (*reply)[i] = uint8_t(i * 5 + m_liveCounter);
        break;
    }
    default:
        break;
    }
}

void SimDevice::ExecuteLoader(const SimCommand& c, std::vector<uint8_t>* reply) {
    const std::vector<uint8_t>& d = c.data;
    const Family family = LoaderFamily();
    const int page = LoaderPageSize();
    const uint32_t end = tq::LoadBE16(m_identify + 8);
    const bool write = c.command == 'W' || c.command == 'w';
    if (m_switches.silent) return;
    bool dropAck = false;
    if (write && m_switches.dropAckAfter >= 0 && m_switches.dropAckAfter-- == 0) dropAck = true;
    ExecuteLoaderCommand(c, d, family, page, end, reply);
    if (dropAck) reply->clear();
    // The line goes dead right after the write that was counted last.
    if (write && m_switches.cutOffAfter > 0 && --m_switches.cutOffAfter == 0) m_switches.silent = true;
}

void SimDevice::ExecuteLoaderCommand(const SimCommand& c, const std::vector<uint8_t>& d, Family family, int page,
                                     uint32_t end, std::vector<uint8_t>* reply) {
    switch (c.command) {
    case 'S':
        // The loader answers with the application's reply; bit 7 of byte 7
        // asks the upload to write the second program part twice.
        reply->assign(m_identify, m_identify + 15);
        if (m_switches.copyFlag) (*reply)[7] |= 0x80;
        break;
    case 'P':
        ResetLoaderPlan();  // a new upload starts its plan over
        reply->push_back(Ack());
        break;
    case 'X':
        m_loader = false;
        m_session = false;
        reply->push_back(Ack());
        break;
    case 'W': {
        const uint32_t raw = tq::LoadBE16(d.data());
        const size_t length = d.size() - 2;
        if (IsAnalogGauge(m_type) && m_phase == PiecePhase::PieceWrite) {
            const size_t off = raw - kPieceBase;
            if (raw < kPieceBase || off + length > m_pieces.size()) break;
            std::copy(d.begin() + 2, d.end(), m_pieces.begin() + long(off));
            reply->push_back(Ack());
            break;
        }
        const size_t address = FlashAddress(raw, family, m_lastWriteAddress, m_writeBank);
        if (address + length > m_flash.size()) break;
        std::copy(d.begin() + 2, d.end(), m_flash.begin() + long(address));
        if (IsAnalogGauge(m_type)) {
            if (m_phase == PiecePhase::Main && raw + uint32_t(page) == end) m_phase = PiecePhase::PieceWrite;
            else if (m_phase == PiecePhase::PieceVerify) m_phase = PiecePhase::Main;
        }
        reply->push_back(Ack());
        break;
    }
    case 'R': {
        const uint32_t raw = tq::LoadBE16(d.data());
        if (IsAnalogGauge(m_type) && m_phase == PiecePhase::PieceWrite) m_phase = PiecePhase::MainVerify;
        if (IsAnalogGauge(m_type) && m_phase == PiecePhase::PieceVerify) {
            const size_t off = raw - kPieceBase;
            if (raw < kPieceBase || off + 64 > m_pieces.size()) break;
            reply->assign(m_pieces.begin() + long(off), m_pieces.begin() + long(off + 64));
        } else {
            const size_t address = FlashAddress(raw, family, m_lastReadAddress, m_readBank);
            if (address + size_t(page) > m_flash.size()) break;
            reply->assign(m_flash.begin() + long(address), m_flash.begin() + long(address + size_t(page)));
            if (IsAnalogGauge(m_type) && m_phase == PiecePhase::MainVerify && raw + uint32_t(page) == end)
                m_phase = PiecePhase::PieceVerify;
        }
        if (m_switches.corruptReadback && !reply->empty()) reply->back() ^= 0xFF;
        break;
    }
    case 'r': {
        const size_t address = tq::LoadBE16(d.data());
        if (m_type != 10 || address + 256 > m_second.size()) break;
        reply->assign(m_second.begin() + long(address), m_second.begin() + long(address + 256));
        if (m_switches.corruptReadback) reply->back() ^= 0xFF;
        break;
    }
    case 'w': {
        const size_t address = tq::LoadBE16(d.data());
        if (address + 256 > m_second.size()) break;
        std::copy(d.begin() + 2, d.end(), m_second.begin() + long(address));
        reply->push_back(Ack());
        break;
    }
    default:
        break;
    }
}

std::vector<SimCommand> SimDevice::CommandLog() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_log;
}

void SimDevice::ClearCommandLog() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_log.clear();
}

std::string SimDevice::FormatCommand(const SimCommand& command) {
    std::string line;
    line += char(command.command);
    if (command.loader) line += " L";
    char hex[4];
    for (uint8_t b : command.data) {
        std::snprintf(hex, sizeof hex, " %02x", b);
        line += hex;
    }
    return line;
}

#define VQSIM_GETTER(Type, Name, expr) \
    Type SimDevice::Name() const { std::lock_guard<std::mutex> lock(m_lock); return expr; }
VQSIM_GETTER(std::vector<uint8_t>, ConfigImage, m_image)
VQSIM_GETTER(std::vector<uint8_t>, Extension, m_extension)
VQSIM_GETTER(std::vector<uint8_t>, AnalogOut, m_analogOut)
VQSIM_GETTER(std::vector<uint8_t>, AdvancedOut, m_advancedOut)
VQSIM_GETTER(std::vector<uint8_t>, Limits, m_limits)
VQSIM_GETTER(std::vector<uint8_t>, Colours, m_colours)
VQSIM_GETTER(std::vector<uint8_t>, DisplayMemory, m_displayMemory)
VQSIM_GETTER(std::vector<uint8_t>, Flash, m_flash)
VQSIM_GETTER(std::vector<uint8_t>, SecondMemory, m_second)
VQSIM_GETTER(std::vector<uint8_t>, PieceMemory, m_pieces)
VQSIM_GETTER(std::string, Name, m_name)
VQSIM_GETTER(std::vector<uint8_t>, Clock, m_clock)
VQSIM_GETTER(bool, InLoader, m_loader)

VQSIM_GETTER(bool, SessionOpen, m_session)
#undef VQSIM_GETTER

void SimDevice::PowerCycle() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_haveCommand = false;
    m_session = false;
    if (m_flash.empty()) {  // never reprogrammed: the application is intact
        m_loader = false;
        return;
    }
    if (LoaderFamily() == Family::B) {
        const vq::ProcessorInfo* p = vq::FindProcessor(m_identify[6]);
        const size_t stubAt = p->loaderStart - sizeof kLoaderStub;
        const bool toStub = tq::LoadLE16(&m_flash[2]) == p->loaderStart / 2 - 6 &&
                            std::equal(std::begin(kLoaderStub), std::end(kLoaderStub), m_flash.begin() + long(stubAt));
        const bool erased = std::all_of(m_flash.begin(), m_flash.begin() + p->pageSize,
                                        [](uint8_t b) { return b == 0xFF; });
        m_loader = toStub || erased;
    }
    // Families A and C keep their loader running until an upload ended with 'X'.
    if (m_loader) ResetLoaderPlan();
}

int SimDevice::Ratio10() const {
    std::lock_guard<std::mutex> lock(m_lock);
    size_t offset = 0;
    return RatioInImage(&offset) ? m_image[offset] : m_ratio10;
}

void SimDevice::SetConfigImage(const std::vector<uint8_t>& image) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::copy_n(image.begin(), std::min(image.size(), m_image.size()), m_image.begin());
}

void SimDevice::SetAnalogOut(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::copy_n(bytes.begin(), std::min(bytes.size(), m_analogOut.size()), m_analogOut.begin());
}

void SimDevice::SetAdvancedOut(const std::vector<uint8_t>& bytes) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::copy_n(bytes.begin(), std::min(bytes.size(), m_advancedOut.size()), m_advancedOut.begin());
}

void SimDevice::SetExtension(const std::vector<uint8_t>& extension) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_extension = extension;
}

void SimDevice::SetLimits(const std::vector<uint8_t>& limits) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::copy_n(limits.begin(), std::min(limits.size(), m_limits.size()), m_limits.begin());
}

void SimDevice::SetName(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_name = name.substr(0, 8);
}

void SimDevice::SetSensorType(uint8_t type) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_sensorType = type;
}

} // namespace vqsim
