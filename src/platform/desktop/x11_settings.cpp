// Plain X: key repeat through XKB, and the pointer through the libinput properties of each
// pointer device (XInput 2), falling back to the core pointer control for acceleration.
// X keeps no wheel-lines or double-click setting; those are toolkit matters there.
// libX11 and libXi are loaded at run time, so the program runs on machines without them.

#include <dlfcn.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/desktop_settings.h"
#include "platform/trace.h"

// After our own headers: Xlib defines macros such as None, Bool and Status.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace orvex {
namespace {

// Both property names are looked up as atoms. A pointer device supports libinput speed or profile
// only if it carries the matching property.
constexpr const char* kAccelSpeedProperty = "libinput Accel Speed";
constexpr const char* kAccelProfileProperty = "libinput Accel Profile Enabled";

// Lets unique_ptr call dlclose on the handle from dlopen.
struct SLibraryClose {
    void operator()(void* handle) const { dlclose(handle); }
};
using LibraryPtr = std::unique_ptr<void, SLibraryClose>;

// Converts the dlsym result to the exact function pointer type of the Xlib declaration. It returns
// false when the symbol is absent.
template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

// Load fails on the first missing symbol. Because of the short-circuit, the pointers after it stay
// null, and the whole library then counts as unavailable.
struct SXlib {
    LibraryPtr library;
    decltype(&XOpenDisplay) openDisplay = nullptr;
    decltype(&XCloseDisplay) closeDisplay = nullptr;
    decltype(&XSync) sync = nullptr;
    decltype(&XFree) free = nullptr;
    decltype(&XInternAtom) internAtom = nullptr;
    decltype(&XSetErrorHandler) setErrorHandler = nullptr;
    decltype(&XChangePointerControl) changePointerControl = nullptr;
    decltype(&XkbGetAutoRepeatRate) getRepeatRate = nullptr;
    decltype(&XkbSetAutoRepeatRate) setRepeatRate = nullptr;

    bool Load() {
        // RTLD_NOW resolves every symbol when the library opens. RTLD_LOCAL keeps them out of the
        // global namespace.
        library.reset(dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL));
        void* l = library.get();
        return l != nullptr && Bind(l, "XOpenDisplay", openDisplay) &&
               Bind(l, "XCloseDisplay", closeDisplay) && Bind(l, "XSync", sync) &&
               Bind(l, "XFree", free) && Bind(l, "XInternAtom", internAtom) &&
               Bind(l, "XSetErrorHandler", setErrorHandler) &&
               Bind(l, "XChangePointerControl", changePointerControl) &&
               Bind(l, "XkbGetAutoRepeatRate", getRepeatRate) &&
               Bind(l, "XkbSetAutoRepeatRate", setRepeatRate);
    }
};

// Loaded like SXlib but optional: without it, only key repeat and core pointer acceleration
// remain.
struct SXinput {
    LibraryPtr library;
    decltype(&XIQueryVersion) queryVersion = nullptr;
    decltype(&XIQueryDevice) queryDevice = nullptr;
    decltype(&XIFreeDeviceInfo) freeDeviceInfo = nullptr;
    decltype(&XIGetProperty) getProperty = nullptr;
    decltype(&XIChangeProperty) changeProperty = nullptr;

    bool Load() {
        library.reset(dlopen("libXi.so.6", RTLD_NOW | RTLD_LOCAL));
        void* l = library.get();
        return l != nullptr && Bind(l, "XIQueryVersion", queryVersion) &&
               Bind(l, "XIQueryDevice", queryDevice) &&
               Bind(l, "XIFreeDeviceInfo", freeDeviceInfo) &&
               Bind(l, "XIGetProperty", getProperty) && Bind(l, "XIChangeProperty", changeProperty);
    }
};

// Xlib reports protocol errors through one process-wide callback without a user pointer;
// the count lives with the thread that makes the requests (the settings worker).
thread_local int t_protocolErrors = 0;

// Returns 0 and keeps going; it only counts, in place of whatever handler was installed before.
int CountProtocolError(Display*, XErrorEvent*) {
    ++t_protocolErrors;
    return 0;
}

// Owns the display for its whole life. Each Apply installs the counting handler, runs one setter,
// syncs so the server reports errors for those requests, then restores the previous handler and
// checks the count.
class CX11DesktopSettings final : public IDesktopInputSettings {
  public:
    // The constructor queries the devices once to fill m_libinputSpeed. This query runs on the
    // constructing thread, before any worker uses the display.
    CX11DesktopSettings(SXlib xlib, SXinput xinput, Display* display, bool haveXinput)
        : m_xlib(std::move(xlib)),
          m_xinput(std::move(xinput)),
          m_display(display),
          m_haveXinput(haveXinput) {
        // Decided once: Supports may be asked from any thread, the display only from one.
        m_libinputSpeed = m_haveXinput && !PointerDevicesWith(kAccelSpeedProperty).empty();
    }
    // Members are destroyed after this body, so libX11 is still loaded when closeDisplay runs.
    ~CX11DesktopSettings() override { m_xlib.closeDisplay(m_display); }
    CX11DesktopSettings(const CX11DesktopSettings&) = delete;
    CX11DesktopSettings& operator=(const CX11DesktopSettings&) = delete;

    std::string_view Name() const override { return "x11"; }

    // This reads only m_libinputSpeed, which was fixed in the constructor, so it never touches the
    // display.
    bool Supports(EDesktopSetting setting) const override {
        switch (setting) {
            case EDesktopSetting::KeyboardSpeed:
            case EDesktopSetting::KeyboardDelay:
            case EDesktopSetting::PointerAcceleration:
                return true;
            case EDesktopSetting::PointerSpeed:
                return m_libinputSpeed;
            case EDesktopSetting::WheelLines:
            case EDesktopSetting::DoubleClickTime:
                return false;
        }
        return false;
    }

    EDesktopResult Apply(EDesktopSetting setting, int value) override {
        if (!Supports(setting)) {
            return EDesktopResult::Unsupported;
        }
        if (!IsValidDesktopValue(setting, value)) {
            return EDesktopResult::OutOfRange;
        }
        // The previous handler is kept so it can be restored after the sync.
        const auto previousHandler = m_xlib.setErrorHandler(CountProtocolError);
        t_protocolErrors = 0;
        bool done = false;
        switch (setting) {
            case EDesktopSetting::KeyboardSpeed:
            case EDesktopSetting::KeyboardDelay:
                done = SetRepeat(setting, value);
                break;
            case EDesktopSetting::PointerAcceleration:
                done = SetAcceleration(value != 0);
                break;
            case EDesktopSetting::PointerSpeed:
                done = SetSpeed(value);
                break;
            case EDesktopSetting::WheelLines:
            case EDesktopSetting::DoubleClickTime:
                break;
        }
        // XSync waits until the server has handled every request sent so far. Any errors are
        // therefore counted before the handler is restored and the count is read.
        m_xlib.sync(m_display, False);
        m_xlib.setErrorHandler(previousHandler);
        return done && t_protocolErrors == 0 ? EDesktopResult::Applied : EDesktopResult::Failed;
    }

  private:
    // Reads both current values first so that the one not being set is written back unchanged.
    // Setting delay 1 keeps the present interval and sets the delay to 500 ms.
    bool SetRepeat(EDesktopSetting setting, int value) {
        unsigned int delay = 0;
        unsigned int interval = 0;
        if (!m_xlib.getRepeatRate(m_display, XkbUseCoreKbd, &delay, &interval)) {
            return false;
        }
        if (setting == EDesktopSetting::KeyboardSpeed) {
            interval = static_cast<unsigned int>(RepeatIntervalMs(value));
        } else {
            delay = static_cast<unsigned int>(RepeatDelayMs(value));
        }
        return m_xlib.setRepeatRate(m_display, XkbUseCoreKbd, delay, interval) != False;
    }

    // A device's profile list might read [1,0,0]. Turning acceleration off writes [0,1,0], and
    // turning it on writes [1,0,0]. Devices with fewer than two entries are skipped. The function
    // returns true; a failed write shows up in the error count instead.
    bool SetAcceleration(bool on) {
        bool any = false;
        for (const int device : PointerDevicesWith(kAccelProfileProperty)) {
            std::vector<unsigned char> profiles = ReadProperty8(device, kAccelProfileProperty);
            if (profiles.size() < 2) {
                continue;
            }
            // Adaptive, flat, and on newer servers custom: exactly one is enabled.
            std::fill(profiles.begin(), profiles.end(), 0);
            profiles[on ? 0 : 1] = 1;
            m_xinput.changeProperty(m_display, device, InternAtom(kAccelProfileProperty),
                                    XA_INTEGER, 8, XIPropModeReplace, profiles.data(),
                                    static_cast<int>(profiles.size()));
            any = true;
        }
        if (!any) {
            // The core pointer control: X's own default doubling past 4 pixels, or nothing.
            m_xlib.changePointerControl(m_display, True, True, on ? 2 : 1, 1, on ? 4 : 0);
        }
        return true;
    }

    // Speed 15 becomes 0.5f, and its bit pattern is copied into a long that is sent as one 32-bit
    // FLOAT item. The function fails only when no device carries the property.
    bool SetSpeed(int speed) {
        const std::vector<int> devices = PointerDevicesWith(kAccelSpeedProperty);
        const Atom floatType = InternAtom("FLOAT");
        const float unit = static_cast<float>(PointerSpeedToUnit(speed));
        // 32-bit property items travel as longs on the client side.
        long item = 0;
        std::memcpy(&item, &unit, sizeof unit);
        for (const int device : devices) {
            m_xinput.changeProperty(m_display, device, InternAtom(kAccelSpeedProperty), floatType,
                                    32, XIPropModeReplace, reinterpret_cast<unsigned char*>(&item),
                                    1);
        }
        return !devices.empty();
    }

    // With only_if_exists False, the atom is created on the server if it does not exist yet.
    Atom InternAtom(const char* name) const { return m_xlib.internAtom(m_display, name, False); }

    // Slave pointers that carry `property`.
    std::vector<int> PointerDevicesWith(const char* property) const {
        std::vector<int> devices;
        if (!m_haveXinput) {
            return devices;
        }
        // With only_if_exists True, an atom nobody has created yields 0. No device can carry the
        // property then, so the device query is skipped.
        const Atom atom = m_xlib.internAtom(m_display, property, True);
        if (atom == 0) {
            return devices;
        }
        int count = 0;
        // XIAllDevices returns master and slave devices alike. The filter keeps slave pointers,
        // the physical devices that carry libinput properties.
        XIDeviceInfo* info = m_xinput.queryDevice(m_display, XIAllDevices, &count);
        for (int i = 0; info != nullptr && i < count; ++i) {
            if (info[i].use == XISlavePointer && HasProperty(info[i].deviceid, atom)) {
                devices.push_back(info[i].deviceid);
            }
        }
        if (info != nullptr) {
            m_xinput.freeDeviceInfo(info);
        }
        return devices;
    }

    // Asks for zero length so that no data is copied. A returned type of 0 means the device lacks
    // the property.
    bool HasProperty(int device, Atom atom) const {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        const int status =
            m_xinput.getProperty(m_display, device, atom, 0, 0, False, AnyPropertyType, &type,
                                 &format, &items, &after, &data);
        if (data != nullptr) {
            m_xlib.free(data);
        }
        return status == Success && type != 0;
    }

    std::vector<unsigned char> ReadProperty8(int device, const char* property) const {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned char> bytes;
        // The length is counted in 4-byte units, so 8 allows up to 32 bytes. Anything but 8-bit
        // integers yields an empty vector, which the caller skips.
        const int status =
            m_xinput.getProperty(m_display, device, InternAtom(property), 0, 8, False, XA_INTEGER,
                                 &type, &format, &items, &after, &data);
        if (status == Success && type == XA_INTEGER && format == 8 && data != nullptr) {
            bytes.assign(data, data + items);
        }
        if (data != nullptr) {
            m_xlib.free(data);
        }
        return bytes;
    }

    SXlib m_xlib;
    SXinput m_xinput;
    Display* m_display;
    bool m_haveXinput;
    bool m_libinputSpeed = false;
};

}  // namespace

// libX11 and the display named by DISPLAY are required; XInput 2 is optional and only narrows what
// is supported.
std::unique_ptr<IDesktopInputSettings> MakeX11DesktopSettings() {
    SXlib xlib;
    if (!xlib.Load()) {
        Trace("desktop settings: libX11 is not available");
        return nullptr;
    }
    Display* display = xlib.openDisplay(nullptr);
    if (display == nullptr) {
        Trace("desktop settings: no X display");
        return nullptr;
    }
    SXinput xinput;
    bool haveXinput = xinput.Load();
    if (haveXinput) {
        // The client states version 2.0. A failing query means no XInput 2, which leaves pointer
        // speed unsupported and acceleration on the core pointer control.
        int major = 2;
        int minor = 0;
        haveXinput = xinput.queryVersion(display, &major, &minor) == Success;
    }
    return std::make_unique<CX11DesktopSettings>(std::move(xlib), std::move(xinput), display,
                                                 haveXinput);
}

}  // namespace orvex
