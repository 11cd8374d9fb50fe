// What the server prints at its start for a person to get in: the addresses a phone can open, the
// sign-in link with the token in its fragment, and that link as a QR code for the terminal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace epd::web {

// Whether a listening address reaches beyond this machine: anything but 127.0.0.0/8 and ::1.
bool beyondLoopback(std::string_view host);

// The addresses through which a server listening on `host` is reached: for 0.0.0.0 every
// interface's IPv4 address, for :: its IPv6 ones too (not the link-local ones, which a browser
// cannot take), those of other machines first; else `host` itself.
std::vector<std::string> reachableAddresses(const std::string &host);

// http://ADDRESS:PORT/, an IPv6 address in brackets.
std::string pageAddress(const std::string &address, int port);

// The page's address with the token in the fragment, which the page turns into a sign-in; a
// fragment never goes to the server in a request, nor into its logs.
std::string signInLink(const std::string &address, int port, const std::string &token);

// The text as a QR code in lines of Unicode half blocks, two rows of modules a character, a
// block for each light module with a light margin around: a terminal's light text on its dark
// ground shows it as a scanner expects.
std::string qrCode(std::string_view text);

}  // namespace epd::web
