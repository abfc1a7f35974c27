// The IPv4 address of a board's host: the library takes dotted IPv4 text only, so a host name is
// looked up before Connect.
#pragma once

#include <string>

namespace bravik::common {

struct HostLookup {
  std::string address;  // dotted IPv4 text; empty when the host has no IPv4 address
  std::string problem;  // the resolver's text when it failed, else empty
};

// Dotted IPv4 text is returned as it is, with no lookup; a name is resolved to its first IPv4
// address (the system's resolver: it may wait for DNS).
[[nodiscard]] HostLookup ipv4AddressOf(const std::string& host);

}  // namespace bravik::common
