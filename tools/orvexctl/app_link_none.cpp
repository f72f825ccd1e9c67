// Built without Qt: there is no bus to find the application on.
#include "app_link.h"

#include <filesystem>

namespace orvex {

// If the folder cannot be resolved it is returned unchanged, whereas the Qt build makes it
// absolute and normalised.
std::string CanonicalBusFolder(const std::string& folder) {
    if (folder.empty()) {
        return folder;
    }
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(folder, ec);
    return ec ? folder : canonical.string();
}

struct CAppLink::SConnection {};

CAppLink::CAppLink() = default;
CAppLink::~CAppLink() = default;

// Always null, so no CAppLink is ever made in this build.
std::unique_ptr<CAppLink> CAppLink::Find(const std::string&) {
    return nullptr;
}

bool CAppLink::Connect(const std::string&) {
    return false;
}

// Each method returns a default SCall: Unreachable with an empty error.
CAppLink::SCall CAppLink::Devices(std::vector<SAppDevice>*) {
    return {};
}
CAppLink::SCall CAppLink::ActiveGameMode(SAppGameMode*) {
    return {};
}
CAppLink::SCall CAppLink::SelectGameMode(const std::string&) {
    return {};
}
CAppLink::SCall CAppLink::LightControl(bool*) {
    return {};
}
CAppLink::SCall CAppLink::SetLightControl(bool) {
    return {};
}

}  // namespace orvex
