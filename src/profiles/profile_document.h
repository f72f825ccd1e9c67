#pragma once
// The profile document of a game mode: one JSON object whose "Device" array holds one
// element per device kind (0 keyboard, 1 mouse, 2 mouse pad, 3 headset, 4 USB hub) and per
// device page of its own (5 to 8). Every reader and writer of an element goes through the
// functions here, so that an unreadable document is never overwritten.

#include "profiles/storage.h"

#include <json/json.h>

#include <filesystem>
#include <functional>

namespace orvex {

enum EDeviceElement : int {
    kKeyboardElement = 0,
    kMouseElement = 1,
    kMousePadElement = 2,
    kHeadsetElement = 3,
    kHubElement = 4,
};

// Elements a shipped document carries: the five kinds and the four device pages.
inline constexpr int kDeviceElementCount = 9;
// Highest element index accepted anywhere; keeps a bad index from growing a huge array.
inline constexpr int kMaxDeviceIndex = 63;

inline constexpr const char* kDefaultGameFile = "DefaultGame.json";
inline constexpr const char* kLightConfigFile = "talmo_light.config";

enum class EStoreResult {
    Stored,
    NotStored,    // the document was not a readable JSON object, or nothing valid to store
    WriteFailed,  // the old document is whole
};

inline bool IsValidDeviceIndex(int index) {
    return index >= 0 && index <= kMaxDeviceIndex;
}

// "Device"[index] of `document`; null when absent.
const Json::Value& GetDeviceElement(const Json::Value& document, int index);

// Under the document's lock: lets `edit` change "Device"[index] (made an object first) of
// the document at `path`, and writes the document when `edit` returns true. Only a
// document that reads as a JSON object is changed; anything else stays on disk untouched.
EStoreResult ModifyDeviceElement(CStorage& storage, const std::filesystem::path& path, int index,
                                 const std::function<bool(Json::Value& element)>& edit);

// Factory reset of one device kind: "Device"[index] of the document at `path` becomes the
// template's. `resetElement` receives the new element when it was stored.
EStoreResult ResetDeviceElement(CStorage& storage, const std::filesystem::path& path,
                                const std::filesystem::path& templatePath, int index,
                                Json::Value* resetElement = nullptr);

}  // namespace orvex
