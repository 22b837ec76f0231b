#pragma once
// A programmable device that answers the programmer's command protocol like a
// device of any type of the device table, including its firmware loader. It
// only turns received bytes into bytes to send; the links that carry them
// (in-process fake, pseudo-terminal, TCP) add the timing.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vqsim {

// Faults and manners the device can be switched to while it runs.
struct SimSwitches {
    std::atomic<bool> echo{false};            // the link returns every byte it was sent
    std::atomic<bool> silent{false};          // no reply at all
    std::atomic<bool> shortReply{false};      // every reply lacks its last byte
    std::atomic<bool> wrongAck{false};        // acknowledgements are 0x00 instead of 0x0D
    std::atomic<bool> corruptReadback{false}; // loader read-backs have their last byte flipped
    std::atomic<bool> copyFlag{false};        // the loader's identify sets bit 7 of byte 7
    std::atomic<bool> paced{false};           // bytes take their wire time, both ways ...
    std::atomic<int> paceBytesPerSecond{1920};  // ... at this rate (1920: 19200 baud)
    std::atomic<int> dropAckAfter{-1};        // the loader leaves its write after this many more unanswered (once)
    std::atomic<int> cutOffAfter{0};          // > 0: the loader falls silent after this many more writes (a pulled cable)
    std::atomic<int> silentAfter{0};          // > 0: the device falls silent after answering this many more commands
    std::atomic<int> lateBytes{0};            // bytes of garbage sent after each reply ...
    std::atomic<int> lateDelayMs{0};          // ... this long after it
    std::atomic<int> replyDelayMs{0};         // every reply leaves this long after its command came

    // Bytes per second on the line, 0 when unpaced.
    int PaceRate() const { return paced ? paceBytesPerSecond.load() : 0; }
};

// What the device reports about itself; unset fields take the type's defaults.
struct SimIdentity {
    std::optional<uint16_t> firmwareVersion;
    std::optional<std::string> code;          // four characters; any text for an unknown device
    std::optional<uint8_t> processor;
    std::optional<uint8_t> variant;
    std::optional<uint16_t> value;
    std::optional<uint8_t> subVariant;
    std::optional<std::vector<uint8_t>> capabilities;  // four bytes
    // Every second identify reply carries this code instead: a device the
    // programmer takes for a known type first and then cannot name.
    std::optional<std::string> alternateCode;
};

// One command as the device received it.
struct SimCommand {
    uint8_t command = 0;
    std::vector<uint8_t> data;
    bool loader = false;   // received while the firmware loader ran
};

// Bytes to send, delayMs after the bytes before them were sent.
struct SimChunk {
    std::vector<uint8_t> bytes;
    int delayMs = 0;
};

constexpr uint8_t kAck = 0x0D;
constexpr double kWireBytesPerSecond = 1920.0;

class SimDevice {
public:
    explicit SimDevice(int typeIndex, const SimIdentity& identity = {});

    // Feeds received bytes; appends what the device sends in answer.
    void Receive(const uint8_t* data, size_t length, std::vector<SimChunk>* out);

    SimSwitches& Switches() { return m_switches; }
    int TypeIndex() const { return m_type; }

    // The 15-byte identify reply of the application.
    std::vector<uint8_t> IdentifyReply() const;

    // Every command received so far, in order, with its data.
    std::vector<SimCommand> CommandLog() const;
    void ClearCommandLog();
    // One line per command: the letter, 'L' marks the loader, the data in hex.
    static std::string FormatCommand(const SimCommand& command);

    // The device's memories (copies, taken under the lock).
    std::vector<uint8_t> ConfigImage() const;
    void SetConfigImage(const std::vector<uint8_t>& image);
    std::vector<uint8_t> Extension() const;
    void SetExtension(const std::vector<uint8_t>& extension);
    // The analog output settings: 'o' / 'O' (28 bytes, or the early meter's
    // 16) and the early meter's 'q' / 'Q' words.
    std::vector<uint8_t> AnalogOut() const;
    void SetAnalogOut(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> AdvancedOut() const;
    void SetAdvancedOut(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> Limits() const;
    void SetLimits(const std::vector<uint8_t>& limits);
    std::vector<uint8_t> Colours() const;
    std::vector<uint8_t> DisplayMemory() const;
    std::vector<uint8_t> Flash() const;
    std::vector<uint8_t> SecondMemory() const;
    std::vector<uint8_t> PieceMemory() const;
    std::string Name() const;
    void SetName(const std::string& name);
    // The sensor type 'g' reports (1 and 2 are the two sensors; anything else is none known).
    void SetSensorType(uint8_t type);
    int Ratio10() const;
    std::vector<uint8_t> Clock() const;
    bool InLoader() const;
    // Power off and on: the loader runs again when the reset vector leads into
    // it (family B: the loader-start stub, or an erased page 0), else the
    // application starts.
    void PowerCycle();
    bool SessionOpen() const;   // a command came since the last 'X'

    // The OBD-II function (types 6, 13 to 15): the status block 'j' answers
    // (connection byte and the supported-value bitmap), the trouble codes 'k'
    // answers, and whether the ECU takes a clear ('K' answers 1, else 0).
    void SetObdStatus(uint8_t connection, const std::vector<int>& supportedValues);
    void SetTroubleCodes(uint8_t count, const std::vector<uint16_t>& codes);
    void SetClearRefused(bool refused);

private:
    enum class Family { A, B, C, None };
    enum class PiecePhase { Main, PieceWrite, MainVerify, PieceVerify };

    // Data bytes that follow the command byte in the current state, or -1 for
    // a letter the device does not know (ignored, no data, no reply).
    int DataLength(uint8_t command) const;
    void Execute(const SimCommand& c, std::vector<uint8_t>* reply);
    void ExecuteLoader(const SimCommand& c, std::vector<uint8_t>* reply);
    void ExecuteLoaderCommand(const SimCommand& c, const std::vector<uint8_t>& d, Family family, int page,
                              uint32_t end, std::vector<uint8_t>* reply);
    bool RatioInImage(size_t* offset) const;
    uint8_t Ack() const;
    Family LoaderFamily() const;
    size_t FlashSize() const;
    int LoaderPageSize() const;
    int LoaderWriteLength() const;
    // Flash offset of a loader address. Family C restarts its addresses at 0
    // for the upper half: an address not above the last one turns the bank.
    static size_t FlashAddress(uint32_t raw, Family family, long& lastAddress, int& bank);
    void EnterLoader();
    void ResetLoaderPlan();  // the loader's counters of an upload start over
    void DefaultAnalogOutputs();
    void DefaultGaugeSettings();
    void DefaultInputBoxImages();

    mutable std::mutex m_lock;
    SimSwitches m_switches;
    int m_type;
    uint8_t m_identify[15] = {};
    std::string m_alternateCode;  // empty: none
    int m_identifies = 0;

    std::vector<uint8_t> m_image, m_extension, m_limits, m_colours, m_displayMemory;
    std::vector<uint8_t> m_analogOut, m_advancedOut, m_troubleCodes, m_obdStatus;
    bool m_clearRefused = false;
    std::string m_name;
    int m_ratio10 = 147;
    uint8_t m_sensorType = 1;
    std::vector<uint8_t> m_clock;
    uint8_t m_liveCounter = 0;

    bool m_loader = false;
    bool m_session = false;
    std::vector<uint8_t> m_flash, m_second, m_pieces;
    int m_writeBank = 0, m_readBank = 0;
    long m_lastWriteAddress = -1, m_lastReadAddress = -1;
    PiecePhase m_phase = PiecePhase::Main;

    // Command being received.
    bool m_haveCommand = false;
    SimCommand m_current;
    int m_need = 0;
    std::vector<SimCommand> m_log;
};

} // namespace vqsim
