// Arbitrary bytes as a macro file: parsed, kept within the limits, written back and read
// again unchanged, and encoded into a macro image that the device side decodes into the same
// events. Nothing may crash, throw or write outside the image.

#include "macros/macro_image.h"
#include "macros/macro_recorder.h"
#include "macros/macro_store.h"
#include "profiles/json_file.h"
#include "sim/sim_macro_memory.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

using namespace orvex;

void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const Json::Value document = ParseJsonText(text);
    const SMacroEventsRead read = ParseMacroEvents(document);
    Check(read.events.size() <= kMaxMacroEvents);
    for (const SMacroEvent& event : read.events) {
        Check(IsKnownMacroEventType(event.type));
        MacroEventText(event, nullptr);
    }

    // What is written reads back as the same events.
    Json::Value written(Json::objectValue);
    written["Events"] = Json::Value(Json::arrayValue);
    for (const SMacroEvent& event : read.events) {
        written["Events"].append(MacroEventToJson(event));
    }
    const SMacroEventsRead again = ParseMacroEvents(ParseJsonText(FormatJsonText(written)));
    Check(again.events == read.events && again.skipped == 0 && again.dropped == 0);

    // The image of the events, alone and twice over, as the device sees it.
    for (size_t copies = 1; copies <= 2; ++copies) {
        const std::vector<std::vector<SMacroEvent>> macros(copies, read.events);
        const SMacroImage image = BuildMacroImage(macros, 255 * kMacroMemoryUnit);
        if (image.result == EMacroImageResult::TooLarge) {
            Check(image.bytes.empty() && image.eventsToRemove > 0);
            continue;
        }
        Check(image.result == EMacroImageResult::Ok &&
              image.bytes.size() == MacroImageSize(macros));
        const sim::SSimMacroMemory decoded = sim::DecodeMacroMemory(image.bytes);
        Check(decoded.valid && decoded.macros.size() == copies);
        for (const auto& macro : decoded.macros) {
            Check(macro.size() == read.events.size());
            for (size_t i = 0; i < macro.size(); ++i) {
                Check(macro[i].delay == read.events[i].delay &&
                      macro[i].action == read.events[i].ActionByte() &&
                      macro[i].button == read.events[i].button);
            }
        }
    }
    return 0;
}
