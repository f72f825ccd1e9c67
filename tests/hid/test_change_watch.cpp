// The virtual bus's change watch, which discovery sleeps on, and the sidecars it caches: a
// listing reads a sidecar again only when the file changed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "fake_bus.h"
#include "hid/hid_backend.h"

namespace orvex::hid {
namespace {

using namespace std::chrono_literals;
using test::CFakeDevice;
using test::CTempDir;
using test::FakeInterface;

void Put(const std::string& file, const std::string& text) {
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

std::vector<std::string> Listed(IHidBackend& backend) {
    std::vector<std::string> paths;
    EXPECT_TRUE(backend.Enumerate(paths));
    return paths;
}

TEST(BusWatch, APluggedOrUnpluggedInterfaceWakesTheWatchAndOtherFilesDoNot) {
    CTempDir bus;
    const std::shared_ptr<IHidBackend> backend = MakeVirtualBusBackend(bus.Path());
    const std::unique_ptr<IHidChangeWatch> watch = backend->WatchChanges();
    ASSERT_NE(watch, nullptr);
    std::stop_source never;

    // A simulator's light file and temporary files are no interface.
    Put(bus.Path() + "/01-keyboard-01-col04.light", "{}");
    Put(bus.Path() + "/x.tmp", "");
    EXPECT_FALSE(watch->Wait(20ms, never.get_token()));

    FakeInterface iface;
    iface.name = "dev";
    auto device = std::make_unique<CFakeDevice>(bus.Path(), iface);
    EXPECT_TRUE(watch->Wait(std::nullopt, never.get_token()));
    EXPECT_EQ(Listed(*backend), std::vector<std::string>{iface.path});

    // Whatever is left of the plugging's events, the unplugging is heard.
    while (watch->Wait(20ms, never.get_token())) {
    }
    device.reset();
    EXPECT_TRUE(watch->Wait(std::nullopt, never.get_token()));
    EXPECT_TRUE(Listed(*backend).empty());
}

TEST(BusWatch, AStopRequestEndsAWaitWithoutLimitAtOnce) {
    CTempDir bus;
    const std::unique_ptr<IHidChangeWatch> watch =
        MakeVirtualBusBackend(bus.Path())->WatchChanges();
    ASSERT_NE(watch, nullptr);
    std::stop_source stop;
    std::jthread stopper([&] { stop.request_stop(); });
    EXPECT_FALSE(watch->Wait(std::nullopt, stop.get_token()));
}

TEST(BusWatch, AFolderThatDoesNotExistHasNoWatch) {
    CTempDir bus;
    EXPECT_EQ(MakeVirtualBusBackend(bus.Path() + "/not-there")->WatchChanges(), nullptr);
}

TEST(BusSidecars, ARewrittenSidecarIsReadAgainAndAnUnchangedOneIsKept) {
    CTempDir bus;
    const std::shared_ptr<IHidBackend> backend = MakeVirtualBusBackend(bus.Path());
    FakeInterface iface;
    iface.name = "dev";
    CFakeDevice device(bus.Path(), iface);
    ASSERT_EQ(Listed(*backend), std::vector<std::string>{iface.path});
    EXPECT_TRUE(backend->Exists(iface.path));

    // The same name describes another interface now (replaced by a rename, as writers do).
    FakeInterface moved = iface;
    moved.path = "\\\\?\\hid#vid_3938&pid_1175&mi_01&col04#7&1a2b&0&0009#{4d1e55b2}";
    Put(bus.Path() + "/dev.json.new", test::DescribeJson(moved));
    ASSERT_EQ(
        std::rename((bus.Path() + "/dev.json.new").c_str(), (bus.Path() + "/dev.json").c_str()), 0);
    EXPECT_FALSE(backend->Exists(iface.path));
    EXPECT_TRUE(backend->Exists(moved.path));
    EXPECT_EQ(Listed(*backend), std::vector<std::string>{moved.path});

    // A sidecar that stops parsing takes its interface off the list.
    Put(bus.Path() + "/dev.json", "{ not json");
    EXPECT_TRUE(Listed(*backend).empty());
    EXPECT_FALSE(backend->Exists(moved.path));
}

}  // namespace
}  // namespace orvex::hid
