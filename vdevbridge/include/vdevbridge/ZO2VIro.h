#pragma once
// The virtual device control: the interface through which programs declare
// virtual channels and push their values into the shared channel table.

#include <algorithm>
#include <cstdint>
#include <memory>

#include "vdevbridge/aetherhub.h"

namespace vdev {

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_POINTER = int32_t(0x80004003u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = int32_t(0x80040111u);

struct Guid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
    bool operator==(const Guid& o) const {
        return data1 == o.data1 && data2 == o.data2 && data3 == o.data3 &&
               std::equal(data4, data4 + 8, o.data4);
    }
};

// {9F3B6D24-7E10-4C95-B2A8-65E0D41C8F37}
constexpr Guid CLSID_ZO2VIro = {0x9F3B6D24, 0x7E10, 0x4C95, {0xB2, 0xA8, 0x65, 0xE0, 0xD4, 0x1C, 0x8F, 0x37}};
// {E15C8B93-04A7-4D62-A39F-2B7E96D0C581}
constexpr Guid IID_IZO2VIro = {0xE15C8B93, 0x04A7, 0x4D62, {0xA3, 0x9F, 0x2B, 0x7E, 0x96, 0xD0, 0xC5, 0x81}};
// {4A9C2E71-D805-4B36-87E2-F1A6C3094D58}
constexpr Guid DIID__IZO2VIroEvents = {0x4A9C2E71, 0xD805, 0x4B36, {0x87, 0xE2, 0xF1, 0xA6, 0xC3, 0x09, 0x4D, 0x58}};
// {C7E41A09-6B2D-4F83-9A5C-3D10E8F27B64}, version 1.0
constexpr Guid LIBID_AETHERHUBLib = {0xC7E41A09, 0x6B2D, 0x4F83, {0x9A, 0x5C, 0x3D, 0x10, 0xE8, 0xF2, 0x7B, 0x64}};

// Every member answers S_OK; failures come back only as negative channel
// numbers. Texts are UTF-8; null means empty.
class AETHERHUB_API IZO2VIro {
public:
    virtual ~IZO2VIro() = default;
    // 1 while a host has the virtual device open, else 0.
    virtual HRESULT IsConnected(int32_t* pVal) = 0;
    // chan: the new index, -1 while a host is attached, -2 when 31 channels exist.
    // type nonzero declares a mixture channel whose values are lambda, 0 a
    // range channel between min and max.
    virtual HRESULT AddChannel(const char* name, const char* units, double min, double max, int type,
                               int* chan) = 0;
    virtual HRESULT SetValue(int32_t chan, double value) = 0;
    // As AddChannel, with the device name (cut to 8 characters) and the low
    // bytes of device input, type and function.
    virtual HRESULT AddChannelEx(const char* name, const char* units, double min, double max, int type,
                                 const char* devname, int devinput, int devtype, int devfunc, int* chan) = 0;
};

// Keeps no state of its own: each instance counts as one user of the shared
// table from construction to destruction.
class AETHERHUB_API CZO2VIro final : public IZO2VIro {
public:
    CZO2VIro();
    ~CZO2VIro() override;
    CZO2VIro(const CZO2VIro&) = delete;
    CZO2VIro& operator=(const CZO2VIro&) = delete;

    HRESULT IsConnected(int32_t* pVal) override;
    HRESULT AddChannel(const char* name, const char* units, double min, double max, int type, int* chan) override;
    HRESULT SetValue(int32_t chan, double value) override;
    HRESULT AddChannelEx(const char* name, const char* units, double min, double max, int type,
                         const char* devname, int devinput, int devtype, int devfunc, int* chan) override;
};

// The class factory: an instance for CLSID_ZO2VIro, else CLASS_E_CLASSNOTAVAILABLE.
AETHERHUB_API HRESULT CreateZO2VIro(const Guid& clsid, std::unique_ptr<IZO2VIro>& out);
AETHERHUB_API std::unique_ptr<IZO2VIro> CreateZO2VIro();

} // namespace vdev
