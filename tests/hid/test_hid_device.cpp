// CHidDevice over the virtual HID bus, against small devices played by the test.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "fake_bus.h"
#include "hid/hid_device.h"

namespace orvex::hid {
namespace {

using test::CFakeDevice;
using test::CTempDir;
using test::FakeInterface;
using test::FromHex;

// Every path built here carries the mi_01 and col04 segments that CHidDevice reads back, so it
// opens as interface 1, collection 4 (PathsLongerThan260Characters checks the 4); only the tail
// keeps one path apart from another.
std::string MakePath(const std::string& tail) {
    return "\\\\?\\hid#vid_3938&pid_1176&mi_01&col04#" + tail + "#{4d1e55b2-f16f-11cf}";
}

// Builds an interface whose fields agree with the event descriptor: usage page 0x0C, 3-byte input
// reports and no output reports, the same caps EventReportParsesToTheEventCode expects from the
// opened device.
FakeInterface EventInterface(const std::string& name) {
    FakeInterface iface;
    iface.name = name;
    // Uses col03 rather than col04, so an event path never equals a MakePath result, even for the
    // same name.
    iface.path = "\\\\?\\hid#vid_3938&pid_1176&mi_01&col03#" + name + "#{4d1e55b2}";
    iface.usagePage = 0x0C;
    iface.usage = 0x01;
    iface.descriptorHex = test::Compact(test::kEventDescriptorHex);
    iface.inputLength = 3;
    iface.outputLength = 0;
    return iface;
}

// Sets only name and path; every other field keeps its FakeInterface default, and
// CommandInterfaceCapabilities pins what an interface built this way reports once opened.
FakeInterface CommandInterface(const std::string& name, const std::string& path) {
    FakeInterface iface;
    iface.name = name;
    iface.path = path;
    return iface;
}

// Makes a 64-byte report led by id 4, the report id of the command interface's items; byte i holds
// seed + i, so Frame(2) is 04 03 04 ... 41, and different seeds give reports that can be told
// apart.
std::vector<uint8_t> Frame(uint8_t seed) {
    std::vector<uint8_t> frame(64);
    frame[0] = 4;
    for (size_t i = 1; i < frame.size(); ++i) {
        frame[i] = static_cast<uint8_t>(seed + i);
    }
    return frame;
}

// Watches the connections the device opens: how many transfers are inside, whether Abort came,
// and whether a connection is destroyed while a transfer is still inside it. A closed gate
// holds a finished transfer back before it leaves the connection.
struct Probe {
    std::mutex lock;
    std::condition_variable changed;
    // Counters shared by every connection of one backend, read and written only under lock:
    // entered counts transfers begun, returned those whose inner call came back, inside those not
    // yet out of Watch.
    int entered = 0;
    int returned = 0;
    int inside = 0;
    bool aborted = false;
    // Open by default, so transfers pass straight through until a test closes it with
    // SetGate(false).
    bool gateOpen = true;
    bool destroyedWhileBusy = false;

    // Waits on changed with lock held, so the predicate may read the fields directly; it returns
    // at once if the predicate already holds.
    template <typename P>
    void WaitFor(P predicate) {
        std::unique_lock l(lock);
        changed.wait(l, predicate);
    }
    // Notifies every waiter, because several transfers may be parked at the gate at the same time.
    void SetGate(bool open) {
        std::lock_guard l(lock);
        gateOpen = open;
        changed.notify_all();
    }
};

// Passes each call to the wrapped connection and returns its result unchanged, while recording it
// in the Probe so a test can see when a transfer is inside and hold it there.
class CProbeConnection final : public IHidConnection {
  public:
    CProbeConnection(std::unique_ptr<IHidConnection> inner, std::shared_ptr<Probe> probe)
        : m_inner(std::move(inner)), m_probe(std::move(probe)) {}
    // Records a destruction that happens while any transfer of this probe is between entering
    // Watch and leaving it; the close tests expect this never to be set.
    ~CProbeConnection() override {
        std::lock_guard l(m_probe->lock);
        if (m_probe->inside != 0) {
            m_probe->destroyedWhileBusy = true;
        }
    }
    const InterfaceInfo& Info() const override { return m_inner->Info(); }
    bool Read(uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred) override {
        return Watch([&] { return m_inner->Read(buffer, length, timeoutMs, transferred); });
    }
    bool Write(const uint8_t* buffer, size_t length, int timeoutMs, size_t* transferred) override {
        return Watch([&] { return m_inner->Write(buffer, length, timeoutMs, transferred); });
    }
    // Sets aborted and notifies before forwarding, so by the time the inner transfer can return
    // from the abort, a waiter already sees aborted as true.
    void Abort() override {
        {
            std::lock_guard l(m_probe->lock);
            m_probe->aborted = true;
            m_probe->changed.notify_all();
        }
        m_inner->Abort();
    }

  private:
    // Brackets one transfer: counts it in, runs it, counts its return, parks it while the gate is
    // closed, then counts it out and hands back the inner call's result.
    template <typename F>
    bool Watch(F transfer) {
        {
            std::lock_guard l(m_probe->lock);
            ++m_probe->entered;
            ++m_probe->inside;
            m_probe->changed.notify_all();
        }
        // Runs without the lock, so Abort, other transfers and the test thread are not held up
        // while the inner call waits.
        const bool ok = transfer();
        std::unique_lock l(m_probe->lock);
        ++m_probe->returned;
        m_probe->changed.notify_all();
        // The wait releases the lock, so SetGate and Abort can still take it while a transfer is
        // parked.
        m_probe->changed.wait(l, [this] { return m_probe->gateOpen; });
        // The inside count drops only after the gate opens, so a connection destroyed while its
        // finished transfer is still parked sets destroyedWhileBusy.
        --m_probe->inside;
        return ok;
    }

    std::unique_ptr<IHidConnection> m_inner;
    std::shared_ptr<Probe> m_probe;
};

// Hands out probe-wrapped connections over another backend; enumeration and existence checks pass
// straight through.
class CProbeBackend final : public IHidBackend {
  public:
    CProbeBackend(std::shared_ptr<IHidBackend> inner, std::shared_ptr<Probe> probe)
        : m_inner(std::move(inner)), m_probe(std::move(probe)) {}
    bool Enumerate(std::vector<std::string>& paths) override { return m_inner->Enumerate(paths); }
    std::unique_ptr<IHidConnection> Open(const std::string& path,
                                         const OpenOptions& options) override {
        auto inner = m_inner->Open(path, options);
        // A failed inner open stays a nullptr, so open failures look the same through the probe;
        // all wrapped connections share one Probe.
        return inner ? std::make_unique<CProbeConnection>(std::move(inner), m_probe) : nullptr;
    }
    bool Exists(const std::string& path) override { return m_inner->Exists(path); }

  private:
    std::shared_ptr<IHidBackend> m_inner;
    std::shared_ptr<Probe> m_probe;
};

class HidDeviceTest : public ::testing::Test {
  protected:
    // Builds a new virtual bus backend over the fixture's temporary directory on each call; fake
    // devices plugged into that directory are what it finds.
    std::shared_ptr<IHidBackend> Bus() const { return MakeVirtualBusBackend(m_bus.Path()); }

    std::unique_ptr<CFakeDevice> Plug(FakeInterface iface) {
        auto device = std::make_unique<CFakeDevice>(m_bus.Path(), std::move(iface));
        // EXPECT rather than ASSERT, since this helper returns a value; a failed plug is recorded
        // and the test goes on with the device.
        EXPECT_TRUE(device->Plugged());
        return device;
    }

    // Puts a file or an unconnected socket into the bus directory.
    void Put(const std::string& file, const std::string& text) const {
        FILE* f = std::fopen((m_bus.Path() + "/" + file).c_str(), "w");
        // ASSERT inside a void helper returns only from the helper, so the calling test keeps
        // running after a failure.
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    void PutSocket(const std::string& file) {
        // A SEQPACKET socket bound in the bus directory but owned by no fake device, so a socket
        // file exists that no plugged interface describes.
        CUniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
        ASSERT_TRUE(test::BindInDirectory(fd.Get(), m_bus.Path(), file));
        // Keeps the descriptor open until the fixture is torn down.
        m_strays.push_back(std::move(fd));
    }

    // Enumerates, drains NextPath into a vector and compares the drained count with PathCount, so
    // each listing also checks that the cursor and the count agree.
    std::vector<std::string> Listed(CHidDevice& device) {
        std::vector<std::string> paths;
        EXPECT_EQ(device.Enumerate(), 1);
        while (const std::string* p = device.NextPath()) {
            paths.push_back(*p);
        }
        EXPECT_EQ(paths.size(), device.PathCount());
        return paths;
    }

    // Declared before m_strays, so the stray socket descriptors are closed before m_bus is
    // destroyed.
    CTempDir m_bus;
    std::vector<CUniqueFd> m_strays;
};

// ---------------------------------------------------------------------------------------------
// Enumeration

TEST_F(HidDeviceTest, EmptyBusListsNothing) {
    // Enumerating an empty bus still succeeds with 1 and leaves the cursor at its end.
    CHidDevice device(Bus());
    EXPECT_EQ(device.Enumerate(), 1);
    EXPECT_EQ(device.PathCount(), 0u);
    EXPECT_EQ(device.NextPath(), nullptr);

    // A bus whose directory does not exist yet is empty too.
    CHidDevice elsewhere(MakeVirtualBusBackend(m_bus.Path() + "/not-there"));
    EXPECT_EQ(elsewhere.Enumerate(), 1);
    EXPECT_EQ(elsewhere.PathCount(), 0u);
}

TEST_F(HidDeviceTest, EnumerationFollowsNameOrderAndSkipsStrays) {
    std::vector<std::unique_ptr<CFakeDevice>> devices;
    // Names chosen so byte order differs from numeric and case-blind order: the expected listing
    // has 10 before 9 and Zeta before alpha, as plain byte comparison gives.
    for (const char* name : {"beta.1", "Zeta", "9", "alpha", "10"}) {
        devices.push_back(Plug(CommandInterface(name, MakePath(name))));
    }
    // Each entry from here down lacks a socket, holds JSON that is broken, of the wrong shape,
    // missing fields or out of range, has a refused name, pairs with a non-socket file, or is a
    // socket with no JSON; none may be listed.
    Put("nosock.json", test::DescribeJson(CommandInterface("nosock", MakePath("nosock"))));
    Put("broken.json", "{\"path\": ");
    PutSocket("broken.sock");
    Put("missing.json", "{\"path\": \"x\", \"vendor_id\": 1}");
    PutSocket("missing.sock");
    Put("array.json", "[1, 2]");
    PutSocket("array.sock");
    FakeInterface badHex = CommandInterface("badhex", MakePath("badhex"));
    // A descriptor string the bus does not accept, so this otherwise complete description is
    // skipped.
    badHex.descriptorHex = "06 1C";
    Put("badhex.json", test::DescribeJson(badHex));
    PutSocket("badhex.sock");
    Put("negative.json",
        "{\"path\": \"n\", \"vendor_id\": -1, \"product_id\": 1, \"version\": 1,"
        " \"usage_page\": 1, \"usage\": 1, \"report_descriptor\": \"\","
        " \"input_report_length\": 0, \"output_report_length\": 0,"
        " \"feature_report_length\": 0}");
    PutSocket("negative.sock");
    Put("bad name.json", test::DescribeJson(CommandInterface("bad name", MakePath("bad"))));
    PutSocket("bad name.sock");
    Put("regular.json", test::DescribeJson(CommandInterface("regular", MakePath("regular"))));
    Put("regular.sock", "not a socket");
    Put("notes.txt", "hello");
    PutSocket("orphan.sock");
    ::mkdir((m_bus.Path() + "/dir.json").c_str(), 0700);

    CHidDevice device(Bus());
    // Only the five plugged interfaces appear, in interface-name order; the strays, the text file
    // and the dir.json directory are all absent.
    EXPECT_EQ(Listed(device),
              (std::vector<std::string>{MakePath("10"), MakePath("9"), MakePath("Zeta"),
                                        MakePath("alpha"), MakePath("beta.1")}));
    // ReleasePaths drops the listing and resets the cursor: nothing is counted and NextPath
    // returns nullptr.
    device.ReleasePaths();
    EXPECT_EQ(device.PathCount(), 0u);
    EXPECT_EQ(device.NextPath(), nullptr);
}

TEST_F(HidDeviceTest, ManyInterfacesKeepTheirOrder) {
    std::vector<std::unique_ptr<CFakeDevice>> devices;
    std::vector<std::string> expected;
    for (int i = 0; i < 40; ++i) {
        char name[8];
        // Zero padding makes name order match creation order (if09 before if10), so the expected
        // vector needs no sorting.
        std::snprintf(name, sizeof name, "if%02d", i);
        devices.push_back(Plug(CommandInterface(name, MakePath(name))));
        expected.push_back(MakePath(name));
    }
    CHidDevice device(Bus());
    EXPECT_EQ(Listed(device), expected);
}

TEST_F(HidDeviceTest, DefaultBackendFollowsTheEnvironment) {
    CTempDir other;
    auto a = Plug(CommandInterface("a", MakePath("on-first-bus")));
    CFakeDevice b(other.Path(), CommandInterface("b", MakePath("on-second-bus")));
    // Copied into a string because a later setenv may invalidate the pointer getenv returned.
    const char* saved = std::getenv("ORVEX_HID_BUS");
    const std::string previous = saved != nullptr ? saved : "";

    ::setenv("ORVEX_HID_BUS", m_bus.Path().c_str(), 1);
    // Built with no backend, so it takes the bus directory from ORVEX_HID_BUS; each device made
    // after a setenv lists only that directory's interface.
    CHidDevice first;
    EXPECT_EQ(Listed(first), std::vector<std::string>{MakePath("on-first-bus")});
    ::setenv("ORVEX_HID_BUS", other.Path().c_str(), 1);
    CHidDevice second;
    EXPECT_EQ(Listed(second), std::vector<std::string>{MakePath("on-second-bus")});

    // Restores or removes the variable so later tests in the same process see the environment as
    // it was.
    if (saved != nullptr) {
        ::setenv("ORVEX_HID_BUS", previous.c_str(), 1);
    } else {
        ::unsetenv("ORVEX_HID_BUS");
    }
}

// ---------------------------------------------------------------------------------------------
// Opening and capabilities

TEST_F(HidDeviceTest, InterfaceAndCollectionNumbersComeFromThePath) {
    struct Case {
        std::string path;
        uint32_t interfaceNumber;
        uint32_t collectionNumber;
    };
    // The numbers after mi_ and col are read as hexadecimal regardless of case (COL0A and col0a
    // both give 10); a missing segment gives 0, as the last two cases show.
    const Case cases[] = {
        {"\\\\?\\hid#vid_3938&pid_1176&mi_01&col04#a#{g}", 1, 4},
        {"\\\\?\\HID#VID_3938&PID_1176&MI_02&COL0A#b#{g}", 2, 10},
        {"\\\\?\\hid#vid_3938&pid_1176&mi_00&col0a#c#{g}", 0, 10},
        {"\\\\?\\hid#vid_3938&pid_1176&Mi_1f#d#{g}", 0x1f, 0},
        {"\\\\?\\hid#vid_3938&pid_1176#e#{g}", 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto device = Plug(CommandInterface("n" + std::to_string(n++), c.path));
        CHidDevice hid(Bus());
        ASSERT_EQ(hid.Open(c.path, true, true, true, false), 1);
        EXPECT_EQ(hid.InterfaceNumber(), c.interfaceNumber);
        EXPECT_EQ(hid.CollectionNumber(), c.collectionNumber);
        // Path() must return the path exactly as passed, mixed case included.
        EXPECT_EQ(hid.Path(), c.path);
    }
}

TEST_F(HidDeviceTest, CommandInterfaceCapabilities) {
    auto device = Plug(CommandInterface("cmd", MakePath("cmd")));
    CHidDevice hid(Bus());
    ASSERT_EQ(hid.Open(MakePath("cmd"), true, true, true, false), 1);
    EXPECT_TRUE(hid.IsOpen());
    const HidCaps caps = hid.Caps();
    EXPECT_EQ(caps.usagePage, 0xFF1C);
    EXPECT_EQ(caps.usage, 0x92);
    EXPECT_EQ(caps.inputReportByteLength, 64);
    EXPECT_EQ(caps.outputReportByteLength, 64);
    EXPECT_EQ(caps.featureReportByteLength, 0);
    EXPECT_EQ(caps.numberInputValueCaps, 1);
    EXPECT_EQ(caps.numberOutputValueCaps, 1);
    EXPECT_EQ(caps.numberInputButtonCaps, 0);
    EXPECT_EQ(hid.Attributes().vendorId, 0x3938);
    EXPECT_EQ(hid.Attributes().productId, 0x1176);
    EXPECT_EQ(hid.Attributes().versionNumber, 0x0102);
    // Input and Output each yield a single value item for usage 0x92 in report 4, the id Frame
    // puts in byte 0.
    for (HidReportKind kind : {HidReportKind::Input, HidReportKind::Output}) {
        const std::vector<HidDataItem> items = hid.Items(kind);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_FALSE(items[0].isButton);
        EXPECT_EQ(items[0].value.usage, 0x92);
        EXPECT_EQ(items[0].reportId, 4u);
    }
    EXPECT_TRUE(hid.Items(HidReportKind::Feature).empty());

    // Close returns 1 only when it closed something; a second call returns 0, and afterwards Caps
    // and Items read as empty.
    EXPECT_EQ(hid.Close(), 1);
    EXPECT_FALSE(hid.IsOpen());
    EXPECT_EQ(hid.Close(), 0);
    EXPECT_EQ(hid.Caps().inputReportByteLength, 0);
    EXPECT_TRUE(hid.Items(HidReportKind::Input).empty());
}

TEST_F(HidDeviceTest, OpenFailsForAbsentOrUnusableInterfaces) {
    FakeInterface noCollection = CommandInterface("nocol", MakePath("nocol"));
    // A descriptor that opens no collection, so the interface is plugged and present but Open must
    // fail on it.
    noCollection.descriptorHex = "0600FF";
    auto device = Plug(noCollection);
    CHidDevice hid(Bus());
    EXPECT_EQ(hid.Open(MakePath("absent"), true, true, true, false), 0);
    EXPECT_FALSE(hid.IsOpen());
    EXPECT_EQ(hid.Open(MakePath("nocol"), true, true, true, false), 0);
    EXPECT_FALSE(hid.IsOpen());
    EXPECT_EQ(hid.Close(), 0);
    uint8_t buffer[64];
    // Seeded with a nonzero value so the check shows Read clears transferred even when the device
    // is not open.
    size_t transferred = 7;
    EXPECT_EQ(hid.Read(sizeof buffer, buffer, 10, &transferred), 0);
    EXPECT_EQ(transferred, 0u);
}

TEST_F(HidDeviceTest, PathExistsWhilePlugged) {
    auto device = Plug(CommandInterface("cmd", MakePath("cmd")));
    CHidDevice hid(Bus());
    EXPECT_TRUE(hid.PathExists(MakePath("cmd")));
    EXPECT_FALSE(hid.PathExists(MakePath("other")));
    // After Unplug the path is gone: PathExists turns false and Open fails as well.
    device->Unplug();
    EXPECT_FALSE(hid.PathExists(MakePath("cmd")));
    EXPECT_EQ(hid.Open(MakePath("cmd"), true, false, true, false), 0);
}

// ---------------------------------------------------------------------------------------------
// Transfers

TEST_F(HidDeviceTest, ReportsTravelBothWays) {
    auto device = Plug(CommandInterface("cmd", MakePath("cmd")));
    CHidDevice hid(Bus());
    ASSERT_EQ(hid.Open(MakePath("cmd"), true, true, true, false), 1);
    // Accept returns the device side's handle for the connection Open made; Send, Receive and
    // HangUp take it.
    const int connection = device->Accept();
    ASSERT_GE(connection, 0);

    size_t transferred = 0;
    EXPECT_EQ(hid.Write(64, Frame(1).data(), 1000, &transferred), 1);
    EXPECT_EQ(transferred, 64u);
    EXPECT_EQ(device->Receive(connection), Frame(1));

    ASSERT_TRUE(device->Send(connection, Frame(2)));
    std::vector<uint8_t> reply(64);
    EXPECT_EQ(hid.Read(reply.size(), reply.data(), 5000, &transferred), 1);
    EXPECT_EQ(transferred, 64u);
    EXPECT_EQ(reply, Frame(2));

    // A longer datagram gives what fits; the rest of it is gone, not read as the next report.
    std::vector<uint8_t> longer(100, 0x5A);
    longer[0] = 4;
    ASSERT_TRUE(device->Send(connection, longer));
    ASSERT_TRUE(device->Send(connection, Frame(3)));
    // The first read takes 64 of the 100 bytes; the next read returns Frame(3) whole, so report
    // boundaries survive the cut.
    EXPECT_EQ(hid.Read(reply.size(), reply.data(), 5000, &transferred), 1);
    EXPECT_EQ(transferred, 64u);
    EXPECT_EQ(reply, std::vector<uint8_t>(longer.begin(), longer.begin() + 64));
    EXPECT_EQ(hid.Read(reply.size(), reply.data(), 5000, &transferred), 1);
    EXPECT_EQ(reply, Frame(3));
}

TEST_F(HidDeviceTest, ReadOnlyOpenRefusesWrites) {
    auto device = Plug(CommandInterface("cmd", MakePath("cmd")));
    CHidDevice hid(Bus());
    ASSERT_EQ(hid.Open(MakePath("cmd"), true, false, true, false), 1);
    size_t transferred = 9;
    EXPECT_EQ(hid.Write(64, Frame(1).data(), 100, &transferred), 0);
    EXPECT_EQ(transferred, 0u);
}

TEST_F(HidDeviceTest, ReadTimesOutOnASilentDevice) {
    auto device = Plug(CommandInterface("cmd", MakePath("cmd")));
    CHidDevice hid(Bus());
    ASSERT_EQ(hid.Open(MakePath("cmd"), true, true, true, false), 1);
    const int connection = device->Accept();
    std::vector<uint8_t> reply(64, 0xEE);
    size_t transferred = 5;
    // A 50 ms timeout with nothing sent returns 0, zeroes transferred and leaves the buffer's 0xEE
    // filler untouched.
    EXPECT_EQ(hid.Read(reply.size(), reply.data(), 50, &transferred), 0);
    EXPECT_EQ(transferred, 0u);
    EXPECT_EQ(reply, std::vector<uint8_t>(64, 0xEE));
    // The interface stays open and usable.
    EXPECT_TRUE(hid.IsOpen());
    ASSERT_TRUE(device->Send(connection, Frame(4)));
    EXPECT_EQ(hid.Read(reply.size(), reply.data(), 5000, &transferred), 1);
    EXPECT_EQ(reply, Frame(4));
}

TEST_F(HidDeviceTest, DeviceHangingUpFailsTransfers) {
    auto device = Plug(CommandInterface("cmd", MakePath("cmd")));
    CHidDevice hid(Bus());
    ASSERT_EQ(hid.Open(MakePath("cmd"), true, true, true, false), 1);
    const int connection = device->Accept();
    ASSERT_TRUE(device->Send(connection, Frame(5)));
    device->HangUp(connection);
    std::vector<uint8_t> reply(64);
    size_t transferred = 0;
    // What was sent before the hang-up still arrives; then reads and writes fail at once.
    EXPECT_EQ(hid.Read(reply.size(), reply.data(), -1, &transferred), 1);
    EXPECT_EQ(reply, Frame(5));
    // A timeout of -1 waits without limit, so this check passes only because a hung-up device
    // fails the read at once instead of blocking.
    EXPECT_EQ(hid.Read(reply.size(), reply.data(), -1, &transferred), 0);
    EXPECT_EQ(transferred, 0u);
    EXPECT_EQ(hid.Write(64, Frame(6).data(), -1, &transferred), 0);
}

TEST_F(HidDeviceTest, PathsLongerThan260Characters) {
    // A long bus directory too: its socket path does not fit a socket address.
    const std::string directory = m_bus.Path() + "/" + std::string(120, 'd');
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    // The 400-character tail takes the interface path well past 260 characters while col04 still
    // yields collection 4.
    const std::string path = MakePath(std::string(400, 'x'));
    ASSERT_GT(path.size(), 260u);
    CFakeDevice device(directory, CommandInterface("long", path));
    ASSERT_TRUE(device.Plugged());

    CHidDevice hid(MakeVirtualBusBackend(directory));
    EXPECT_EQ(Listed(hid), std::vector<std::string>{path});
    ASSERT_EQ(hid.Open(path, true, true, true, false), 1);
    EXPECT_EQ(hid.Path(), path);
    EXPECT_EQ(hid.CollectionNumber(), 4u);
    const int connection = device.Accept();
    // The three-argument Write leaves out the transferred count.
    EXPECT_EQ(hid.Write(64, Frame(7).data(), 1000), 1);
    EXPECT_EQ(device.Receive(connection), Frame(7));
    EXPECT_TRUE(hid.PathExists(path));
}

TEST_F(HidDeviceTest, EventReportParsesToTheEventCode) {
    auto device = Plug(EventInterface("evt"));
    CHidDevice hid(Bus());
    ASSERT_EQ(hid.Open(EventInterface("evt").path, true, true, true, false), 1);
    const HidCaps caps = hid.Caps();
    EXPECT_EQ(caps.usagePage, 0x0C);
    EXPECT_EQ(caps.inputReportByteLength, 3);
    const int connection = device->Accept();
    // Report id 3 followed by the 16-bit value 0x0401 in little-endian order, which the event
    // collection's array reads as usage 0x401.
    ASSERT_TRUE(device->Send(connection, FromHex("03 01 04")));

    std::vector<uint8_t> report(caps.inputReportByteLength);
    ASSERT_EQ(hid.Read(report.size(), report.data(), 5000), 1);
    std::vector<HidDataItem> items;
    ASSERT_TRUE(hid.ParseInputReport(report, &items));
    ASSERT_FALSE(items.empty());
    EXPECT_TRUE(items[0].isButton);
    EXPECT_TRUE(items[0].isSet);
    ASSERT_FALSE(items[0].button.usageList.empty());
    EXPECT_EQ(items[0].button.usageList[0], 0x401);
    // The device's own items hold the result too.
    EXPECT_EQ(hid.Items(HidReportKind::Input)[0].button.usageList[0], 0x401);

    hid.Close();
    EXPECT_FALSE(hid.ParseInputReport(report, &items));
}

// ---------------------------------------------------------------------------------------------
// Closing while transfers wait

class HidDeviceCloseTest : public HidDeviceTest {
  protected:
    // Each test here opens the command interface through the probe backend, so every connection
    // CHidDevice opens is watched, and the device side is accepted before any transfer.
    void SetUp() override {
        m_device = Plug(CommandInterface("cmd", MakePath("cmd")));
        m_hid = std::make_unique<CHidDevice>(std::make_shared<CProbeBackend>(Bus(), m_probe));
        ASSERT_EQ(m_hid->Open(MakePath("cmd"), true, true, true, false), 1);
        m_connection = m_device->Accept();
        ASSERT_GE(m_connection, 0);
    }

    // Made at construction, before SetUp runs, so SetUp can hand it to the probe backend.
    std::shared_ptr<Probe> m_probe = std::make_shared<Probe>();
    std::unique_ptr<CFakeDevice> m_device;
    std::unique_ptr<CHidDevice> m_hid;
    int m_connection = -1;
};

TEST_F(HidDeviceCloseTest, CloseEndsAnInfiniteReadAndWaitsForItToLeave) {
    std::atomic<int> readResult{-1};
    // jthread joins on destruction, so the reader cannot outlive the objects its lambda captures
    // by reference, even if an assertion returns early.
    std::jthread reader([&] {
        uint8_t buffer[64];
        readResult = m_hid->Read(sizeof buffer, buffer, -1);
    });
    // Goes on only once the read is inside the connection, so Close meets a transfer in progress
    // rather than one yet to start.
    m_probe->WaitFor([&] { return m_probe->entered == 1; });

    // Closing the gate lets the aborted read return from the inner call but keeps it inside Watch.
    m_probe->SetGate(false);
    std::atomic<bool> closed{false};
    std::jthread closer([&] {
        EXPECT_EQ(m_hid->Close(), 1);
        closed = true;
    });
    // The read has ended but has not left the connection yet: Close must still be waiting.
    m_probe->WaitFor([&] { return m_probe->aborted && m_probe->returned == 1; });
    // Close must not have returned while a transfer is still inside the connection it is about to
    // destroy.
    EXPECT_FALSE(closed.load());
    // Opening the gate lets the read leave; only then may Close finish.
    m_probe->SetGate(true);
    closer.join();
    reader.join();

    // The read ended by Close returns 0, and destroyedWhileBusy stays false because the connection
    // outlived the transfer.
    EXPECT_EQ(readResult.load(), 0);
    EXPECT_FALSE(m_probe->destroyedWhileBusy);
    EXPECT_FALSE(m_hid->IsOpen());
}

TEST_F(HidDeviceCloseTest, CloseWakesEveryWaiter) {
    // The device reads nothing, so writes fill the connection until one would block.
    while (m_hid->Write(64, Frame(0).data(), 0) == 1) {
    }
    // Taken after the filling loop, since each of its writes passed through the probe too.
    const int before = m_probe->entered;
    std::atomic<int> results{0};
    std::vector<std::jthread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            uint8_t buffer[64];
            results += m_hid->Read(sizeof buffer, buffer, -1) == 0 ? 1 : 0;
        });
    }
    waiters.emplace_back([&] { results += m_hid->Write(64, Frame(1).data(), -1) == 0 ? 1 : 0; });
    // Waits until both reads and the write are inside the connection before closing.
    m_probe->WaitFor([&] { return m_probe->entered == before + 3; });

    EXPECT_EQ(m_hid->Close(), 1);
    waiters.clear();  // joins
    // Each waiter adds 1 only for a 0 result, so 3 means Close ended all of them.
    EXPECT_EQ(results.load(), 3);
    EXPECT_FALSE(m_probe->destroyedWhileBusy);
}

TEST_F(HidDeviceCloseTest, ReopenEndsWaitersAndClearsTheClosingState) {
    std::atomic<int> readResult{-1};
    std::jthread reader([&] {
        uint8_t buffer[64];
        readResult = m_hid->Read(sizeof buffer, buffer, -1);
    });
    m_probe->WaitFor([&] { return m_probe->entered == 1; });
    // Reopen while a read waits: the read returns 0, and the connection it was in is not destroyed
    // under it.
    ASSERT_EQ(m_hid->Reopen(), 1);
    reader.join();
    EXPECT_EQ(readResult.load(), 0);
    EXPECT_FALSE(m_probe->destroyedWhileBusy);

    // No abort is left over for the new connection: it waits for and gets the next report.
    const int connection = m_device->Accept();
    ASSERT_TRUE(m_device->Send(connection, Frame(8)));
    std::vector<uint8_t> reply(64);
    EXPECT_EQ(m_hid->Read(reply.size(), reply.data(), 5000), 1);
    EXPECT_EQ(reply, Frame(8));

    // Nor after a Close followed by Reopen.
    EXPECT_EQ(m_hid->Close(), 1);
    ASSERT_EQ(m_hid->Reopen(), 1);
    const int third = m_device->Accept();
    ASSERT_TRUE(m_device->Send(third, Frame(9)));
    EXPECT_EQ(m_hid->Read(reply.size(), reply.data(), 5000), 1);
    EXPECT_EQ(reply, Frame(9));
}

TEST_F(HidDeviceCloseTest, DestructionWaitsForAWaitingRead) {
    std::atomic<int> readResult{-1};
    std::jthread reader([&] {
        uint8_t buffer[64];
        readResult = m_hid->Read(sizeof buffer, buffer, -1);
    });
    m_probe->WaitFor([&] { return m_probe->entered == 1; });
    // Destroying the CHidDevice while the read waits must end the read and wait for it, as Close
    // does.
    m_hid.reset();
    reader.join();
    EXPECT_EQ(readResult.load(), 0);
    EXPECT_FALSE(m_probe->destroyedWhileBusy);
}

}  // namespace
}  // namespace orvex::hid
