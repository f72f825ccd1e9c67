// Cost of a settings change: load one device element of a full profile document, change
// it and save the document, with and without the syncs that make the save durable.

#include "profiles/json_file.h"
#include "profiles/profile_data.h"

#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace orvex;

using bench::CBenchDir;

// Every element filled as a busy user leaves it: a light setting for every LED and a key
// entry for every key (126 of each on the keyboards).
Json::Value FullDocument(CStorage& storage) {
    // Describes one device element: its DeviceType, how many light list and key entries it gets,
    // and whether it also gets DPI and system stages.
    struct SKind {
        const char* type;
        size_t leds;
        size_t keys;
        bool mouse;
    };
    // Row i describes element i of the Device array, so the initialiser must keep exactly
    // kDeviceElementCount rows. Types repeat across slots.
    const SKind kinds[kDeviceElementCount] = {
        {"keyboard", 126, 126, false}, {"mouse", 26, 10, true}, {"mousepad", 15, 0, false},
        {"headset", 1, 0, false},      {"hub", 12, 0, false},   {"mousepad", 12, 0, false},
        {"mouse", 19, 10, true},       {"mouse", 1, 10, true},  {"keyboard", 126, 126, false}};
    Json::Value document(Json::objectValue);
    document["game_uuid"] = "2019_03_07_14_05_09_042";
    document["game_mode"] = "Benchmark";
    for (int index = 0; index < kDeviceElementCount; ++index) {
        const SKind& kind = kinds[index];
        // Each element is built through the profile-data setters for its index, not by hand. The
        // document therefore holds whatever shape those setters produce, read back with Element().
        CMouseProfiledata data(storage, index);
        Json::Value element(Json::objectValue);
        element["DeviceBasicInfo"]["DeviceType"] = kind.type;
        data.SetElement(element);
        data.SetLightInfo(PackLightSetting({3, 3, 1, 1, 0, 153, 255}));
        // All entries are identical, because only their count matters for the size being measured.
        std::vector<SLightListEntry> leds(kind.leds,
                                          SLightListEntry{1, 3, 2, 0, 1, 255, 64, 0, true});
        data.SetLightList(leds);
        std::vector<SKeyEntry> keys;
        // Key k maps to the low byte of k in both triples. The uint8_t cast would wrap past 255,
        // which no row reaches.
        for (size_t k = 0; k < kind.keys; ++k) {
            keys.push_back({static_cast<uint16_t>(k),
                            {0x20, 0x00, static_cast<uint8_t>(k)},
                            {0x20, 0x00, static_cast<uint8_t>(k)}});
        }
        data.SetKeyList(keys);
        // Only the three mouse rows get kDpiStageCount DPI stages of 1600 each, plus the system
        // stages.
        if (kind.mouse) {
            const std::vector<SDpiStage> stages(kDpiStageCount,
                                                SDpiStage{1, 0, 1600, 1600, 255, 0, 0});
            data.SetDpiStages(stages);
            data.SetSystemStages({(4u << 16) | 6u, 1u, 2u});
        }
        document["Device"][index] = data.Element();
    }
    return document;
}

// The argument 0 or 1 picks a file writer without or with the durability syncs. The document is
// written once before timing, so each iteration times a full Load of the file, one light change
// and SaveElement of the keyboard element.
void BM_LoadModifySave(benchmark::State& state) {
    const bool durable = state.range(0) != 0;
    CBenchDir dir;
    CStorage storage(CStoragePaths(dir.Path(), dir.Path()),
                     std::make_unique<CPosixFileWriter>(durable));
    const std::filesystem::path path = dir.Path() / "profile.json";
    const Json::Value document = FullDocument(storage);
    if (!storage.Write(path, document)) {
        state.SkipWithError("cannot write the document");
        return;
    }
    CKeyboardProfiledata keyboard(storage, kKeyboardElement);
    // Only the profile path is set; the two other paths are left empty.
    keyboard.SetPaths(path, {}, {});
    uint32_t effect = 0;
    for (auto _ : state) {
        keyboard.Load(path);
        // effect++ % 14 cycles the effect through 0..13 so that consecutive saves differ. For
        // example, at effect 15 the value passed is 1.
        keyboard.SetLightInfo({effect++ % 14, 0x00FF0001u});
        // A failed save ends the run with an error rather than timing a shorter path.
        if (keyboard.SaveElement() != EStoreResult::Stored) {
            state.SkipWithError("save failed");
            break;
        }
    }
    // Reports the size of the formatted starting document, not of each saved file.
    state.counters["bytes"] = static_cast<double>(FormatJsonText(document).size());
}
BENCHMARK(BM_LoadModifySave)->ArgName("fsync")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Parses the same formatted full document on each iteration. DoNotOptimize keeps the result from
// being discarded.
void BM_ParseDocument(benchmark::State& state) {
    CBenchDir dir;
    CStorage storage(CStoragePaths(dir.Path(), dir.Path()));
    const std::string text = FormatJsonText(FullDocument(storage));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ParseJsonText(text));
    }
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMicrosecond);

// The reverse of BM_ParseDocument: formats the in-memory document on each iteration.
void BM_FormatDocument(benchmark::State& state) {
    CBenchDir dir;
    CStorage storage(CStoragePaths(dir.Path(), dir.Path()));
    const Json::Value document = FullDocument(storage);
    for (auto _ : state) {
        benchmark::DoNotOptimize(FormatJsonText(document));
    }
}
BENCHMARK(BM_FormatDocument)->Unit(benchmark::kMicrosecond);

}  // namespace

// Uses the library's own main, because these benchmarks need no QApplication.
BENCHMARK_MAIN();
