#pragma once
// The running ORVEX application, reached over this user's session bus. While it runs it owns
// the devices and shows the active game mode, so the commands that it answers go through it:
// a change made by a script then shows in its window. It is used only when it serves the same
// devices this command line would reach (the same virtual HID bus folder, or both the real
// devices); otherwise, and with --direct (ORVEX_DIRECT=1), the commands reach the devices
// themselves.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvex {

// One bound interface as the application lists it.
struct SAppDevice {
    int slot = 0;
    int type = 0;
    int role = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::string path;
};

struct SAppGameMode {
    int slot = -1;
    std::string name;
    std::string identifier;
};

// Built without Qt, the link finds no application and every command reaches the devices.
class CAppLink {
  public:
    // What a call brought back: an answer, a refusal of the application (its message), or no
    // answer at all (the application went away: the caller may do the work itself).
    enum class EOutcome { Answered, Refused, Unreachable };
    struct SCall {
        EOutcome outcome = EOutcome::Unreachable;
        std::string error;
    };

    ~CAppLink();
    CAppLink(const CAppLink&) = delete;
    CAppLink& operator=(const CAppLink&) = delete;

    // The application serving the devices of `hidBus` (empty: the real devices); null when
    // it does not run, there is no session bus, or ORVEX_DIRECT is set.
    static std::unique_ptr<CAppLink> Find(const std::string& hidBus);

    SCall Devices(std::vector<SAppDevice>* devices);
    SCall ActiveGameMode(SAppGameMode* active);
    SCall SelectGameMode(const std::string& name);
    SCall LightControl(bool* controlling);
    // Gives the lights back (true) or asks for them (false).
    SCall SetLightControl(bool control);

  private:
    CAppLink();
    bool Connect(const std::string& hidBus);

    struct SConnection;  // the bus connection, where there is one
    std::unique_ptr<SConnection> m_connection;
};

// The folder as the application names it (canonical), empty for empty.
std::string CanonicalBusFolder(const std::string& folder);

}  // namespace orvex
