/*
 * Turns the host a server listens on into addresses a browser can open, builds the page and
 * sign-in links from them, and draws text as a QR code in block characters. A wildcard host is
 * expanded through the machine's network interfaces, and each address then goes through
 * pageAddress, which signInLink extends. No state is kept between calls, and what the C libraries
 * allocate is freed by unique_ptr deleters.
 */
#include "web/sign_in.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <qrencode.h>

#include <array>
#include <memory>
#include <stdexcept>

namespace epd::web {

namespace {

constexpr int kMargin = 2;  // light modules around the code

struct FreeAddresses {
    void operator()(ifaddrs *list) const { ::freeifaddrs(list); }
};
struct FreeCode {
    void operator()(QRcode *code) const { ::QRcode_free(code); }
};

// The family must be AF_INET or AF_INET6, since anything but AF_INET is read as a sockaddr_in6.
// Empty when the conversion fails.
std::string textOf(const sockaddr *address) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    const void *bytes = address->sa_family == AF_INET
                            ? static_cast<const void *>(&reinterpret_cast<const sockaddr_in *>(address)->sin_addr)
                            : static_cast<const void *>(&reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr);
    return ::inet_ntop(address->sa_family, bytes, text.data(), text.size()) != nullptr ? text.data() : "";
}

}  // namespace

bool beyondLoopback(std::string_view host) { return !host.starts_with("127.") && host != "::1" && host != "localhost"; }

std::vector<std::string> reachableAddresses(const std::string &host) {
    const bool any4 = host == "0.0.0.0";
    const bool any6 = host == "::";
    if (!any4 && !any6) return {host};
    ifaddrs *found = nullptr;
    if (::getifaddrs(&found) != 0) return {any4 ? "127.0.0.1" : "::1"};
    const std::unique_ptr<ifaddrs, FreeAddresses> list(found);
    std::vector<std::string> others;
    std::vector<std::string> own;
    for (const ifaddrs *entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
        // getifaddrs gives a null address for an interface that has none.
        if (entry->ifa_addr == nullptr) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && !(any6 && family == AF_INET6)) continue;
        // A link-local address works only with its interface's zone, which inet_ntop leaves out.
        if (family == AF_INET6 &&
            IN6_IS_ADDR_LINKLOCAL(&reinterpret_cast<const sockaddr_in6 *>(entry->ifa_addr)->sin6_addr))
            continue;
        const std::string text = textOf(entry->ifa_addr);
        if (!text.empty()) (beyondLoopback(text) ? others : own).push_back(text);
    }
    // Loopback goes last, so the first address is one other machines can try whenever there is
    // one.
    others.insert(others.end(), own.begin(), own.end());
    return others;
}

std::string pageAddress(const std::string &address, int port) {
    const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
    return "http://" + host + ":" + std::to_string(port) + "/";
}

std::string signInLink(const std::string &address, int port, const std::string &token) {
    // Browsers keep the part after # to themselves, so the token is not sent with the page
    // request.
    return pageAddress(address, port) + "#token=" + token;
}

std::string qrCode(std::string_view text) {
    const std::string input(text);
    // Version 0 lets the library pick the smallest size that fits; the final 1 keeps upper and
    // lower case apart.
    const std::unique_ptr<QRcode, FreeCode> code(::QRcode_encodeString(input.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
    if (!code) throw std::runtime_error("cannot make a QR code of '" + input + "'");
    const int width = code->width;
    // Light outside the code and in its light modules (bit 0 of a module's byte is dark).
    const auto light = [&](int x, int y) {
        return x < 0 || y < 0 || x >= width || y >= width || (code->data[y * width + x] & 1U) == 0;
    };
    std::string lines;
    // Each text line holds two module rows: a width of 21 gives 25 rows with the margins, so 13
    // lines.
    for (int y = -kMargin; y < width + kMargin; y += 2) {
        for (int x = -kMargin; x < width + kMargin; ++x) {
            const bool top = light(x, y);
            // The row count is odd, so the last line has no lower row; without the bound, light()
            // would call it light.
            const bool bottom = y + 1 < width + kMargin && light(x, y + 1);
            lines += top && bottom ? "\u2588" : top ? "\u2580" : bottom ? "\u2584" : " ";
        }
        lines += "\n";
    }
    return lines;
}

}  // namespace epd::web
