#pragma once
// A tick count that tests set by hand, and a capture backend that only notes what the
// controller asked of it (the real ones watch a window or the input devices).

#include <cstdint>
#include <vector>

#include "macros/input_capture.h"
#include "macros/macro_recorder.h"

namespace orvex::test {

class CManualTicks : public ITickSource {
  public:
    uint32_t TickCount() const override { return m_now; }
    void Advance(uint32_t ms) { m_now += ms; }
    void Set(uint32_t now) { m_now = now; }

  private:
    uint32_t m_now = 1000;
};

class CNotingBackend : public ICaptureBackend {
  public:
    bool InstallKeyboard() override {
        calls.push_back("install keyboard");
        if (failInstall) {
            return false;
        }
        installed = true;
        return true;
    }
    bool RemoveKeyboard() override {
        calls.push_back("remove keyboard");
        const bool was = installed;
        installed = false;
        return was;
    }
    void InstallMouse(ECaptureMode mode) override {
        calls.push_back("install mouse " + std::to_string(static_cast<int>(mode)));
    }
    void RemoveMouse() override { calls.push_back("remove mouse"); }

    bool failInstall = false;
    bool installed = false;
    std::vector<std::string> calls;
};

// A key event as a keyboard hook reports it, from the Linux key code.
inline SKeyEvent LinuxKey(uint16_t code, bool press) {
    const auto event = TranslateLinuxKey(code, press);
    EXPECT_TRUE(event) << code;
    return event.value_or(SKeyEvent{});
}

}  // namespace orvex::test
