/*
 * Converts addresses between text, integers and sixteen bytes in network order, where IPv4 fills
 * the first four. Equality compares the family and all sixteen bytes, so the twelve unused bytes
 * of an IPv4 value must stay zero, as they do in every function here that builds one. A mapped
 * IPv6 address keeps its own family, and so differs from the plain IPv4 address, until Unmapped
 * converts it.
 */
#include "platform/net/IpAddress.hpp"

#include <arpa/inet.h>

#include <cstring>

namespace Valdrome::Platform {

std::optional<IpAddress> IpAddress::Parse(std::string_view text) {
    // inet_pton wants a terminated string, which a view need not be; this bound leaves room in the
    // buffer for the final zero.
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    char buffer[INET6_ADDRSTRLEN];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    IpAddress result;
    if (inet_pton(AF_INET, buffer, result.bytes_.data()) == 1) {
        result.family_ = Family::V4;
        return result;
    }
    if (inet_pton(AF_INET6, buffer, result.bytes_.data()) == 1) {
        result.family_ = Family::V6;
        return result;
    }
    return std::nullopt;
}

IpAddress IpAddress::FromV4(uint32_t value) {
    IpAddress result;
    result.family_ = Family::V4;
    result.bytes_[0] = static_cast<uint8_t>(value >> 24);
    result.bytes_[1] = static_cast<uint8_t>(value >> 16);
    result.bytes_[2] = static_cast<uint8_t>(value >> 8);
    result.bytes_[3] = static_cast<uint8_t>(value);
    return result;
}

IpAddress IpAddress::FromV6(const std::array<uint8_t, 16>& bytes) {
    IpAddress result;
    result.family_ = Family::V6;
    result.bytes_ = bytes;
    return result;
}

bool IpAddress::IsV4MappedV6() const {
    if (family_ != Family::V6) return false;
    for (int i = 0; i < 10; ++i)
        if (bytes_[i] != 0) return false;
    return bytes_[10] == 0xFF && bytes_[11] == 0xFF;
}

IpAddress IpAddress::Unmapped() const {
    if (!IsV4MappedV6()) return *this;
    IpAddress result;
    result.family_ = Family::V4;
    std::memcpy(result.bytes_.data(), bytes_.data() + 12, 4);
    return result;
}

bool IpAddress::IsLoopback() const {
    const IpAddress plain = Unmapped();
    if (plain.family_ == Family::V4) return plain.bytes_[0] == 127;
    for (int i = 0; i < 15; ++i)
        if (plain.bytes_[i] != 0) return false;
    return plain.bytes_[15] == 1;
}

uint32_t IpAddress::V4Value() const {
    // Widened before the shift, because a byte of 128 or more shifted by 24 does not fit an int.
    return (uint32_t{bytes_[0]} << 24) | (uint32_t{bytes_[1]} << 16) | (uint32_t{bytes_[2]} << 8) | bytes_[3];
}

UInt128 IpAddress::V6Value() const {
    UInt128 value = 0;
    for (const uint8_t b : bytes_) value = (value << 8) | b;
    return value;
}

std::string IpAddress::ToString() const {
    char buffer[INET6_ADDRSTRLEN];
    // glibc's inet_ntop writes RFC 5952 text, and ::ffff:a.b.c.d for mapped addresses.
    inet_ntop(family_ == Family::V4 ? AF_INET : AF_INET6, bytes_.data(), buffer, sizeof buffer);
    return buffer;
}

}  // namespace Valdrome::Platform
