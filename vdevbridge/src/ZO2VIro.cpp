/*
 * Wraps the process's channel table behind an IZO2VIro object and a C handle API. Constructing an
 * object attaches the shared table and destroying it detaches it. Channel text arrives as UTF-8
 * and is converted to CP1252 before the table sees it. The table's channel index is passed back
 * through an optional out pointer. The C functions check their pointers first and return E_POINTER
 * when one is null.
 */
#include "vdevbridge/ZO2VIro.h"

#include "vdevbridge/Cp1252.h"
#include "vdevbridge/SharedChannelTable.h"

namespace vdev {

namespace {

// Texts are converted whole into a buffer of this size (longer ones are cut;
// the record fields are far smaller anyway).
constexpr size_t kTextBuffer = 512;

// Each argument gets its own buffer, filled at construction, so the .text pointers stay valid
// until the calling method returns.
struct AnsiText {
    explicit AnsiText(const char* utf8) { Utf8ToCp1252(utf8, text, sizeof text); }
    char text[kTextBuffer];
};

} // namespace

// Each object pairs one attach here with one detach in its destructor.
CZO2VIro::CZO2VIro() { ProcessTable().AttachSharedTable(); }

CZO2VIro::~CZO2VIro() { ProcessTable().DetachSharedTable(); }

HRESULT CZO2VIro::IsConnected(int32_t* pVal) {
    // A null pVal is skipped, and the call still returns S_OK.
    if (pVal) *pVal = ProcessTable().IsHostAttached();
    return S_OK;
}

HRESULT CZO2VIro::AddChannel(const char* name, const char* units, double min, double max, int type, int* chan) {
    AnsiText n(name), u(units);
    // The index comes straight from the table and goes back only when chan is non-null.
    int index = ProcessTable().AddSharedChannel(n.text, u.text, min, max, type);
    if (chan) *chan = index;
    return S_OK;
}

HRESULT CZO2VIro::SetValue(int32_t chan, double value) {
    ProcessTable().SetSharedValue(chan, value);
    return S_OK;
}

HRESULT CZO2VIro::AddChannelEx(const char* name, const char* units, double min, double max, int type,
                               const char* devname, int devinput, int devtype, int devfunc, int* chan) {
    AnsiText n(name), u(units), d(devname);
    int index = ProcessTable().AddSharedChannelEx(n.text, u.text, min, max, type, d.text, devinput, devtype, devfunc);
    if (chan) *chan = index;
    return S_OK;
}

HRESULT CreateZO2VIro(const Guid& clsid, std::unique_ptr<IZO2VIro>& out) {
    out.reset();
    // A wrong clsid leaves out empty and reports CLASS_E_CLASSNOTAVAILABLE.
    if (!(clsid == CLSID_ZO2VIro)) return CLASS_E_CLASSNOTAVAILABLE;
    out = std::make_unique<CZO2VIro>();
    return S_OK;
}

std::unique_ptr<IZO2VIro> CreateZO2VIro() { return std::make_unique<CZO2VIro>(); }

} // namespace vdev

// ------------------------------------------------------------ C form

using vdev::CZO2VIro;

struct ZO2VIroHandle {
    CZO2VIro control;
};

extern "C" {

// The handle owns its CZO2VIro, so creating it attaches the table and releasing it detaches.
ZO2VIroHandle* ZO2VIroCreate(void) { return new ZO2VIroHandle; }

void ZO2VIroRelease(ZO2VIroHandle* control) { delete control; }

int32_t ZO2VIroIsConnected(ZO2VIroHandle* control, int32_t* connected) {
    if (!control || !connected) return vdev::E_POINTER;
    return control->control.IsConnected(connected);
}

int32_t ZO2VIroAddChannel(ZO2VIroHandle* control, const char* name, const char* units, double min, double max,
                          int32_t type, int32_t* chan) {
    if (!control || !chan) return vdev::E_POINTER;
    // index starts at 0, and *chan is written whatever hr says.
    int index = 0;
    vdev::HRESULT hr = control->control.AddChannel(name, units, min, max, type, &index);
    *chan = index;
    return hr;
}

int32_t ZO2VIroSetValue(ZO2VIroHandle* control, int32_t chan, double value) {
    // chan goes to the table unchecked.
    if (!control) return vdev::E_POINTER;
    return control->control.SetValue(chan, value);
}

int32_t ZO2VIroAddChannelEx(ZO2VIroHandle* control, const char* name, const char* units, double min, double max,
                            int32_t type, const char* devname, int32_t devinput, int32_t devtype, int32_t devfunc,
                            int32_t* chan) {
    if (!control || !chan) return vdev::E_POINTER;
    int index = 0;
    vdev::HRESULT hr =
        control->control.AddChannelEx(name, units, min, max, type, devname, devinput, devtype, devfunc, &index);
    *chan = index;
    return hr;
}

} // extern "C"
