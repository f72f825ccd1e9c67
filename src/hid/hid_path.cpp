/*
 * Reads hexadecimal numbers that follow a marker in an interface path and builds such paths.
 * ParsePathNumber finds the marker with FindNoCase, then decodes digits with HexDigit;
 * MakeInterfacePath formats the fixed head and appends the instance and a class suffix.
 */
#include "hid/hid_path.h"

#include <cctype>
#include <cstdio>

namespace orvex::hid {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

size_t FindNoCase(std::string_view text, std::string_view marker) {
    if (marker.empty() || marker.size() > text.size()) {
        return std::string_view::npos;
    }
    for (size_t i = 0; i + marker.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < marker.size() && std::tolower(static_cast<unsigned char>(text[i + k])) ==
                                        std::tolower(static_cast<unsigned char>(marker[k]))) {
            ++k;
        }
        if (k == marker.size()) {
            return i;
        }
    }
    return std::string_view::npos;
}

}  // namespace

uint32_t ParsePathNumber(std::string_view path, std::string_view marker) {
    const size_t at = FindNoCase(path, marker);
    if (at == std::string_view::npos) {
        return 0;
    }
    size_t i = at + marker.size();
    while (i < path.size() && std::isspace(static_cast<unsigned char>(path[i]))) {
        ++i;
    }
    // The prefix is skipped only when a hex digit follows, so "0xg" parses as 0 from its leading
    // zero.
    if (i + 2 < path.size() && path[i] == '0' && (path[i + 1] == 'x' || path[i + 1] == 'X') &&
        HexDigit(path[i + 2]) >= 0) {
        i += 2;
    }
    uint32_t value = 0;
    for (; i < path.size(); ++i) {
        const int d = HexDigit(path[i]);
        if (d < 0) {
            break;
        }
        // Each digit shifts the value left by four; bits beyond 32 fall off, so only the last
        // eight digits count.
        value = (value << 4) | static_cast<uint32_t>(d);
    }
    return value;
}

std::string MakeInterfacePath(uint16_t vendorId, uint16_t productId, unsigned interfaceNumber,
                              unsigned collectionNumber, std::string_view instance) {
    char head[64];
    // Masking to 8 bits keeps each number to two digits, so the head never exceeds 38 characters
    // and always fits the buffer; collection 0x104 becomes "col04".
    std::snprintf(head, sizeof head, "\\\\?\\hid#vid_%04x&pid_%04x&mi_%02x&col%02x#", vendorId,
                  productId, interfaceNumber & 0xFF, collectionNumber & 0xFF);
    std::string path = head;
    path.append(instance);
    path.append("#{4d1e55b2-f16f-11cf-88cb-001111000030}");
    return path;
}

}  // namespace orvex::hid
