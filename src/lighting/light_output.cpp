/*
 * Turns a device frame into the bytes sent to it. Put writes each entry's three components, dimmed
 * by the entry's brightness, at three times its output position. One encoder per device maps frame
 * entries to positions through its table, a fixed prefix or the identity. Each output array starts
 * zeroed, so positions that no entry maps to go out dark.
 */
#include "lighting/light_output.h"

namespace orvex {

namespace {

// Position p fills bytes 3p to 3p+2 in red, green, blue order; p must stay below a third of the
// output's size.
void Put(std::span<uint8_t> out, size_t position, const SLed& led) {
    out[3 * position] = Dim(led.red, led.brightness);
    out[3 * position + 1] = Dim(led.green, led.brightness);
    out[3 * position + 2] = Dim(led.blue, led.brightness);
}

}  // namespace

std::array<uint8_t, 3 * kKeyboardPositions> EncodeKeyboardFrame(
    std::span<const SLed, kKeyboardLeds> frame) {
    std::array<uint8_t, 3 * kKeyboardPositions> out{};
    for (size_t i = 0; i < frame.size(); ++i) {
        Put(out, kKeyboardPositionTable[i], frame[i]);
    }
    return out;
}

std::array<uint8_t, 3 * kMouseLeds> EncodeMouseFrame(std::span<const SLed, kMouseLeds> frame,
                                                     const std::optional<SRgb>& indicator,
                                                     uint8_t brightnessLevel) {
    std::array<uint8_t, 3 * kMouseLeds> out{};
    for (size_t i = 0; i < frame.size(); ++i) {
        SLed led = frame[i];
        // The indicator replaces entry 19 whatever its frame colour and brightness, and uses the
        // record level's brightness value instead of the entry's own.
        if (i == kMouseIndicatorEntry && indicator) {
            led = {indicator->red, indicator->green, indicator->blue,
                   BrightnessValue(brightnessLevel)};
        }
        if (kMousePositionTable[i] != kNoPosition) {
            Put(out, kMousePositionTable[i], led);
        }
    }
    return out;
}

std::array<uint8_t, 3 * kMousePadSentLeds> EncodeMousePadFrame(
    std::span<const SLed, kMousePadLeds> frame) {
    std::array<uint8_t, 3 * kMousePadSentLeds> out{};
    for (size_t i = 0; i < kMousePadSentLeds; ++i) {
        Put(out, i, frame[i]);
    }
    return out;
}

std::array<uint8_t, 3 * kHubLeds> EncodeHubFrame(std::span<const SLed, kHubLeds> frame) {
    std::array<uint8_t, 3 * kHubLeds> out{};
    for (size_t i = 0; i < frame.size(); ++i) {
        Put(out, i, frame[i]);
    }
    return out;
}

SRgb HeadsetColour(const SLed& led) {
    return {Dim(led.red, led.brightness), Dim(led.green, led.brightness),
            Dim(led.blue, led.brightness)};
}

bool EncodeIdentityFrame(std::span<const SLed> frame, std::span<uint8_t> out) {
    // Checked before any write, so a mismatched buffer is left untouched.
    if (out.size() != 3 * frame.size()) {
        return false;
    }
    for (size_t i = 0; i < frame.size(); ++i) {
        Put(out, i, frame[i]);
    }
    return true;
}

}  // namespace orvex
