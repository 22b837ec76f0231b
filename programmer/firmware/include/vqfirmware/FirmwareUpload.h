#pragma once
// The upload of a firmware image through the device's loader: 'P' starts the
// loader, the image goes out in blocks or pages, every one is read back and
// compared, 'X' ends the loader and the device is identified again. Three
// plans: numbered 256-byte blocks (family A: types 6, 14, 15), two 0xF000-byte
// halves (family C: processor 12), and pages behind a loader-start stub
// (family B: every other device), which keeps a restart running into the
// loader until the last page is in place.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "vqdevice/DeviceIdentity.h"

namespace vq {

enum class UploadFamily { A, B, C };
UploadFamily UploadFamilyOf(const DeviceIdentity& device);

// 0 when the image fits the device's plan (every count and length taken from
// it lies inside it, the plan ends, the processor has a loader), else
// kMsgIncompatibleFile. Checked before anything is sent.
int CheckFirmwareImage(const DeviceIdentity& device, const std::vector<uint8_t>& image);

// The 12 bytes written just below the loader: CLI; CLR R1; set the stack
// pointer to 0x02FF; then execution runs on into the loader.
extern const uint8_t kLoaderStartStub[12];

// What the upload reports to its dialog (from the upload's thread).
struct UploadObserver {
    // Bytes done of the pass's total; the verification starts a second pass.
    std::function<void(size_t done, size_t total)> progress;
    // The verification starts ("Verifying program...").
    std::function<void()> verifying;
    // Pauses of the plan; tests record them instead of waiting.
    std::function<void(int ms)> pause;
};

class FirmwareUpload {
public:
    // Result of Run besides the message numbers 1175 and 1177.
    static constexpr int kDone = 0;

    // The image must have passed CheckFirmwareImage for this device.
    FirmwareUpload(const DeviceIdentity& device, std::vector<uint8_t> image);

    void SetObserver(UploadObserver observer) { m_observer = std::move(observer); }
    const UploadObserver& Observer() const { return m_observer; }

    // Runs the whole upload on the open link (the caller's thread), then
    // identifies the device on the port again. kDone, kMsgCantAccessDevice or
    // kMsgProgrammingFailed. Nothing stops it half-way: a device left with
    // part of a program would only start its loader.
    int Run(int port);

    // After Run: whether it ended after the first write and before the whole
    // program was written and verified, leaving the device without a program
    // it can run.
    bool LeftWithoutProgram() const { return m_written && !m_complete; }

    // Bytes the progress counts to (writing, and again verifying).
    size_t ProgressTotal() const { return m_total; }

private:
    bool Fail(int message);
    bool Accepted(uint8_t command, const std::vector<uint8_t>& data);
    bool Write(uint8_t command, size_t address, const uint8_t* data, size_t length);
    bool ReadBack(uint8_t command, uint16_t address, const uint8_t* expected, size_t length);
    bool Identify(uint8_t* reply);
    void Progress(size_t done);
    void Pause(int ms);

    bool Start();
    bool WriteBlocks();
    bool VerifyBlocks();
    bool WritePages();
    bool VerifyPages();
    bool FinishPages();
    bool WriteHalves(bool verify);
    bool End(int port);

    DeviceIdentity m_device;
    std::vector<uint8_t> m_image;
    UploadObserver m_observer;
    bool m_written = false;   // a write has gone out
    bool m_complete = false;  // every write is in place and verified
    int m_result = kDone;
    UploadFamily m_family;
    size_t m_total = 0;

    // Family A: the block lists.
    size_t m_firstCount = 0, m_secondCount = 0, m_secondAt = 0;
    bool m_copyFlag = false;
    // Family B: page size, loader start, where the writes end, where the pages
    // of the main memory end (type 10 puts the rest into its second memory).
    size_t m_page = 0, m_loader = 0, m_end = 0, m_programEnd = 0;
    // The image's page that holds the stub's place, with the stub in it while
    // the upload runs (empty when the image ends below it).
    size_t m_stubPageAt = 0;
    std::vector<uint8_t> m_stubPage;
};

} // namespace vq
