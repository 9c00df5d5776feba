#pragma once
// Sets of IP addresses given as single addresses and CIDR ranges ("10.0.0.0/8, ::1"), and the
// client address a request came from when trusted proxies stand in front.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.hpp"

namespace zv::net {

class AddressRanges {
  public:
    // Comma- or blank-separated entries; an empty text is the empty set. IPv4 addresses also
    // match in their IPv6-mapped form.
    static Result<AddressRanges> Parse(std::string_view text);

    bool Contains(std::string_view address) const;
    bool Empty() const { return ranges_.empty(); }

  private:
    struct Range {
        std::array<unsigned char, 16> bytes{};
        int prefix = 128;  // leading bits that must match, over the 16-byte (mapped) form
    };
    std::vector<Range> ranges_;
};

// The client: the peer itself unless the peer is trusted; then the right-most X-Forwarded-For
// entry that is not trusted (forwardedFor holds every value of the header, in order). An entry
// that is not an address ends the walk at the hop that passed it on. The result is in its
// canonical form (CanonicalAddress).
std::string ClientAddress(const std::string& peer,
                          const std::vector<std::string_view>& forwardedFor,
                          const AddressRanges& trusted);

}  // namespace zv::net
