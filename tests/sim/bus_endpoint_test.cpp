/*
 * Tests the bus endpoint, a named datagram socket that a simulated interface puts into a bus
 * directory and that serves several client connections at once. The fixture's endpoint reverses
 * each datagram and sends it back on the connection it came from. The reverse of "off", which is
 * "ffo", makes the handler unplug the endpoint from inside its own thread. The tests cover reply
 * routing, clients that hang up, plugging again after unplugging, refusing to replace a live
 * socket, and bus paths too long for a socket address. Most of them also check that unplugging
 * leaves the bus directory empty.
 */
#include "sim/bus_endpoint.h"

#include <gtest/gtest.h>
#include <sys/un.h>

#include <string>

#include "sim_test_support.h"

namespace orvex::sim::test {
namespace {

namespace fs = std::filesystem;

// None of these tests reads the description back; every endpoint here is simply given this one.
SInterfaceDescription SomeDescription() {
    SInterfaceDescription d;
    d.path = "\\\\?\\hid#vid_0001&pid_0002&mi_01&col01#x#y";
    d.inputReportLength = 4;
    d.outputReportLength = 4;
    return d;
}

// Answers every datagram with its bytes reversed, on the connection it came from.
class EchoEndpoint : public ::testing::Test {
  protected:
    // The handler reaches endpoint through this before endpoint is fully built. It only runs once
    // Plug has accepted clients, and by then construction is complete.
    EchoEndpoint()
        : endpoint("echo", SomeDescription(),
                   [this](ConnectionId id, std::span<const uint8_t> bytes, std::stop_token) {
                       // Reversing makes each reply recognisable as the answer to its own request:
                       // {1, 2, 3} comes back as {3, 2, 1}.
                       Bytes reply(bytes.rbegin(), bytes.rend());
                       // A client that sends "ffo" gets no reply. The endpoint unplugs itself
                       // instead, which is how the tests call Unplug from the handler thread.
                       if (reply == Bytes{'o', 'f', 'f'}) {
                           endpoint.Unplug();  // from the endpoint's own thread
                           return;
                       }
                       endpoint.Send(id, reply);
                   }) {}

    // bus is declared before endpoint, so the directory is created first and removed after the
    // endpoint's socket files are gone.
    CTempBus bus;
    CBusEndpoint endpoint;
};

TEST_F(EchoEndpoint, RepliesGoToTheConnectionThatAsked) {
    ASSERT_TRUE(endpoint.Plug(bus.Path()));
    CRawClient a;
    CRawClient b;
    ASSERT_TRUE(a.Connect(endpoint.SocketPath()));
    ASSERT_TRUE(b.Connect(endpoint.SocketPath()));
    // Sends from the two clients are interleaved, so a reply reaches the right client only if it
    // is routed by connection and not to whoever asked last.
    ASSERT_TRUE(a.Send(Bytes{1, 2, 3}));
    ASSERT_TRUE(b.Send(Bytes{9}));
    ASSERT_TRUE(a.Send(Bytes{4, 5}));
    EXPECT_EQ(b.Receive(), Bytes{9});
    EXPECT_EQ(a.Receive(), (Bytes{3, 2, 1}));
    EXPECT_EQ(a.Receive(), (Bytes{5, 4}));
    // Datagram boundaries hold: b's next datagram is its own, not a's leftovers.
    ASSERT_TRUE(b.Send(Bytes{7, 8}));
    EXPECT_EQ(b.Receive(), (Bytes{8, 7}));
}

TEST_F(EchoEndpoint, AHostThatHangsUpDoesNotDisturbTheOthers) {
    ASSERT_TRUE(endpoint.Plug(bus.Path()));
    CRawClient leaving;
    CRawClient staying;
    ASSERT_TRUE(leaving.Connect(endpoint.SocketPath()));
    ASSERT_TRUE(leaving.Send(Bytes{1, 2}));  // its reply will find nobody
    // The reply to this request finds its connection already closed. The endpoint must drop that
    // connection and keep serving the others.
    leaving.Close();
    ASSERT_TRUE(staying.Connect(endpoint.SocketPath()));
    EXPECT_EQ(staying.Exchange(Bytes{1, 2}), (Bytes{2, 1}));
    // Broadcast returns the number of connections reached. A result of 1 shows that the closed
    // client is no longer counted.
    EXPECT_EQ(endpoint.Broadcast(Bytes{5}), 1u);
    EXPECT_EQ(staying.Receive(), Bytes{5});
}

TEST_F(EchoEndpoint, UnplugFromTheHandlerAndPlugAgain) {
    ASSERT_TRUE(endpoint.Plug(bus.Path()));
    CRawClient host;
    ASSERT_TRUE(host.Connect(endpoint.SocketPath()));
    ASSERT_TRUE(host.Send(Bytes{'f', 'f', 'o'}));
    // The connection closes and the socket file disappears, with no reply sent for "ffo".
    EXPECT_TRUE(host.ClosedByDevice());
    EXPECT_FALSE(endpoint.IsPlugged());
    EXPECT_TRUE(fs::is_empty(bus.Path()));

    // Plugging into the same directory again must work after an unplug that came from the handler.
    ASSERT_TRUE(endpoint.Plug(bus.Path()));
    CRawClient again;
    ASSERT_TRUE(again.Connect(endpoint.SocketPath()));
    EXPECT_EQ(again.Exchange(Bytes{1, 2}), (Bytes{2, 1}));
}

TEST_F(EchoEndpoint, ALiveSocketIsNotTakenOver) {
    ASSERT_TRUE(endpoint.Plug(bus.Path()));
    // The rival is built without a handler and only tries to claim the same socket name.
    CBusEndpoint rival("echo", SomeDescription());
    EXPECT_FALSE(rival.Plug(bus.Path()));
    // Plug is also refused to the owner, which is still plugged.
    EXPECT_FALSE(endpoint.Plug(bus.Path()));
    // The refused plugs left the live device's files alone.
    CRawClient host;
    ASSERT_TRUE(host.Connect(endpoint.SocketPath()));
    EXPECT_EQ(host.Exchange(Bytes{1, 2}), (Bytes{2, 1}));

    endpoint.Unplug();
    // Once the owner has unplugged, the name is free for the rival.
    EXPECT_TRUE(rival.Plug(bus.Path()));
}

TEST_F(EchoEndpoint, ABusDeeperThanASocketAddressStillWorks) {
    // Two 60-character directory levels push the full socket path past what sockaddr_un can hold.
    const fs::path deep = bus.Path() / std::string(60, 'd') / std::string(60, 'e');
    ASSERT_TRUE(fs::create_directories(deep));
    ASSERT_TRUE(endpoint.Plug(deep));
    // This check proves the long-path case really happens. Plug, IsSocketLive and Connect must
    // each cope with a path that does not fit whole into sun_path.
    ASSERT_GT(endpoint.SocketPath().native().size(), sizeof(sockaddr_un::sun_path));
    EXPECT_TRUE(IsSocketLive(endpoint.SocketPath()));
    CRawClient host;
    ASSERT_TRUE(host.Connect(endpoint.SocketPath()));
    EXPECT_EQ(host.Exchange(Bytes{1, 2}), (Bytes{2, 1}));
    endpoint.Unplug();
    EXPECT_TRUE(fs::is_empty(deep));
}

TEST(BusEndpoint, PlugRefusesUnusableNamesAndPlaces) {
    CTempBus bus;
    const struct {
        std::string name;
        fs::path directory;
    } cases[] = {
        {"", bus.Path()},
        {"a/b", bus.Path()},
        {"has space", bus.Path()},
        {"fine", bus.Path() / "missing"},
        {"fine", fs::path()},
        {std::string(120, 'x'), bus.Path()},  // longer than a socket address holds
    };
    // The cases are an empty name, a slash, a space, a missing directory, an empty path and an
    // over-long name. Each must fail without leaving the endpoint plugged.
    for (const auto& c : cases) {
        CBusEndpoint endpoint(c.name, SomeDescription());
        EXPECT_FALSE(endpoint.Plug(c.directory)) << c.name << " in " << c.directory;
        EXPECT_FALSE(endpoint.IsPlugged());
    }
    // No refused plug left anything in the bus directory.
    EXPECT_TRUE(fs::is_empty(bus.Path()));
    // Digits, dashes, underscores and dots are all accepted, as in the names the simulated devices
    // use.
    EXPECT_TRUE(IsValidInterfaceName("01-keyboard_1.col04"));
}

}  // namespace
}  // namespace orvex::sim::test
