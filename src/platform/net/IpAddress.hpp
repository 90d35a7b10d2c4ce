#pragma once
// An IPv4 or IPv6 address value.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Valdrome::Platform {

__extension__ typedef unsigned __int128 UInt128;

class IpAddress {
public:
    enum class Family : uint8_t { V4, V6 };

    // Dotted decimal IPv4, or IPv6 in the RFC 4291 text forms (embedded IPv4 included).
    static std::optional<IpAddress> Parse(std::string_view text);
    static IpAddress FromV4(uint32_t value);                       // host byte order
    static IpAddress FromV6(const std::array<uint8_t, 16>& bytes);  // network byte order

    Family GetFamily() const { return family_; }
    bool IsV4() const { return family_ == Family::V4; }
    bool IsV4MappedV6() const;
    // The IPv4 form of an IPv4-mapped IPv6 address; any other address unchanged.
    IpAddress Unmapped() const;
    bool IsLoopback() const;

    uint32_t V4Value() const;        // host byte order; IPv4 only
    UInt128 V6Value() const;  // IPv6 only
    const std::array<uint8_t, 16>& Bytes() const { return bytes_; }  // IPv4 in the first four

    // Dotted decimal, or RFC 5952 (::ffff:a.b.c.d for mapped addresses).
    std::string ToString() const;

    friend bool operator==(const IpAddress&, const IpAddress&) = default;

private:
    Family family_ = Family::V4;
    std::array<uint8_t, 16> bytes_{};
};

}  // namespace Valdrome::Platform
