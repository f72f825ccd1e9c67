/* READ FIRST (temporary note to the implementer; delete this comment block when you finish):
## Rules that bind every contributor (read carefully)
- The project is ORVEX, a C++20 Linux configuration utility for one maker's USB gaming peripherals. The behaviour is described in `/work/shared/spec.md` (read its Overview and the Parts named below). `/work/shared/PLATFORM.md` and `/work/shared/HOUSE.md` give the Linux mapping and the architecture.
- Names of products, makers and people in the spec were replaced. If you think you recognise the real product or maker, keep it to yourself: nothing you write may name it or allude to it. Never fetch, install, run or read an existing implementation of it, nor headers, libraries or sample files that come from it.
- The project speaks of itself alone: no word of sessions, issues, helpers, agents or this workplace in code, docs or commits.
- Code, comments, tests, and file names NEVER mention the specification or its Parts (no "Part 5.2", no "per spec", no "the spec", no test that reads spec.md). Write comments as this system's own developer would: say why, briefly.
- Names in backticks in the spec are the names to use in the code. Texts in double quotes are the system's own (messages, keys, file names): use them exactly.
- Where the spec plainly asks for something unsafe or an obvious fault (crash, lost/corrupted data, failure reported as success, out-of-bounds read), build the sound behaviour, test it, and list it in your final report. Be conservative otherwise.
- Core code is plain C++20 + jsoncpp, no Qt, no exceptions thrown by our own code (result codes, booleans, null JSON values), RAII, no raw owning pointers, const-correct, no global mutable state. Threads are std::jthread with stop tokens; blocking reads abortable. Time/timers injectable in the core so tests never sleep to test timing.
- Build flags: -Wall -Wextra -Werror, C++20. Format with the repo's `.clang-format` (clang-format 14: run `clang-format -i` on your files).
- Tests (GoogleTest, under tests/): write tests that catch real faults, group related cases, skip tests that restate the code. A few strong tests per behaviour, a table of cases (parameterised or a loop over a table) instead of near-copies, a small fixture that shows the fault, and no more tests once main paths, errors and the edge cases that matter are covered. There is no target for the number of tests: set no ratio or cap, add nothing that counts them. Never use sleeps to assert timing in tests; never put timing assertions in tests (benchmarks in bench/ with Google Benchmark measure performance).
- Do NOT run `git commit`, `git add`, `git stash`, `git reset` or `git checkout` — the lead engineer commits. Touch only the files you are told you own; if you need a change elsewhere, say so in your final report instead.
- The machine has only 2 cores shared with other people building at the same time: build with `cmake --build <your own build dir> -j2 --target <your targets>`; use your own build directory (named in your brief) so you do not disturb others. Configure with `cmake -S /work/main -B <dir> -G Ninja -DCMAKE_BUILD_TYPE=Debug`. If the top-level build fails because of somebody else's half-finished files, build only your targets.
- Your final message is your report: what you built (files), public API summary, faults mended vs. the spec and how, deviations, anything left undone, and how to run your tests. Keep it concise.

The full rules text is also at /tmp/rules.md. */
#pragma once
// CHidDevice: one HID interface, open or closed, over a backend (hidraw or the virtual bus).
// Results follow the system's convention: non-zero (1) for success, 0 for failure.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hid/hid_backend.h"
#include "hid/report_descriptor.h"

namespace orvex {

inline constexpr uint32_t HIDP_STATUS_SUCCESS = 0x110000;

// Report kinds as the HID parser numbers them.
enum class HidReportKind : int { Input = 0, Output = 1, Feature = 2 };

// Top-level collection capabilities (the fields the system uses of HIDP_CAPS).
struct HidCaps {
    uint16_t usage = 0;
    uint16_t usagePage = 0;
    uint16_t inputReportByteLength = 0;
    uint16_t outputReportByteLength = 0;
    uint16_t featureReportByteLength = 0;
    uint16_t numberInputButtonCaps = 0;
    uint16_t numberInputValueCaps = 0;
    uint16_t numberOutputButtonCaps = 0;
    uint16_t numberOutputValueCaps = 0;
    uint16_t numberFeatureButtonCaps = 0;
    uint16_t numberFeatureValueCaps = 0;
};

// One button capability or one value usage of one report kind.
struct HidDataItem {
    bool isButton = false;
    uint16_t usagePage = 0;
    uint32_t status = HIDP_STATUS_SUCCESS;
    uint32_t reportId = 0;
    bool isSet = false;
    struct {
        uint32_t usageMin = 0;
        uint32_t usageMax = 0;
        uint32_t maxUsageListLength = 0;
        std::vector<uint16_t> usageList;
    } button;
    struct {
        uint16_t usage = 0;
        uint32_t value = 0;
        int32_t scaledValue = 0;
    } value;
};

class CHidDevice {
public:
    explicit CHidDevice(std::shared_ptr<hid::IHidBackend> backend = hid::MakeDefaultBackend());
    ~CHidDevice();
    CHidDevice(const CHidDevice&) = delete;
    CHidDevice& operator=(const CHidDevice&) = delete;

    // --- enumeration (independent of the open state) ---
    int Enumerate();
    // The entry under the cursor, advancing it; null at the end or for an empty entry.
    const std::string* NextPath();
    void ReleasePaths();
    size_t PathCount() const;

    // --- open and close ---
    int Open(std::string_view path, bool read, bool write, bool overlapped, bool exclusive);
    int Reopen();
    // Ends waiting reads and writes, waits until they have left, frees the capabilities and
    // closes. 0 when nothing was open.
    int Close();
    bool IsOpen() const;
    // Whether a path still opens, without opening it for use (the discovery's presence test).
    bool PathExists(const std::string& path) const;

    // --- transfer ---
    // One report; timeoutMs < 0 waits without limit. Non-zero when it completed in time.
    int Read(size_t length, uint8_t* buffer, int timeoutMs, size_t* transferred = nullptr);
    int Write(size_t length, const uint8_t* buffer, int timeoutMs, size_t* transferred = nullptr);

    // Fills the items whose report id equals the report's first byte. False when a value could
    // not be read.
    static bool ParseInputReport(std::span<HidDataItem> items, std::span<const uint8_t> report,
                                 const hid::CPreparsedData& preparsed);
    // The same on this device's own input items, guarded against a concurrent Close; on
    // success `result` receives a copy of the input items.
    bool ParseInputReport(std::span<const uint8_t> report, std::vector<HidDataItem>* result);

    // --- what the open interface reports ---
    const std::string& Path() const { return m_path; }
    HidCaps Caps() const;
    hid::HidAttributes Attributes() const;
    uint32_t InterfaceNumber() const;
    uint32_t CollectionNumber() const;
    std::vector<HidDataItem> Items(HidReportKind kind) const;

private:
    // implementation-defined members follow
