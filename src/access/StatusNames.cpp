/*
 * Finds the name of an HTTP status code by binary search in a constant table. The order of the
 * table is checked at compile time, so an entry in the wrong place stops the build instead of
 * making lookups miss. The views returned point at string literals and stay valid for the whole
 * run.
 */
#include "access/StatusNames.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace Valdrome::Middlewares {

namespace {

// Sorted by code. Of two names for one code the first is written.
constexpr std::pair<int, std::string_view> Names[] = {
    {100, "Continue"}, {101, "SwitchingProtocols"}, {102, "Processing"}, {103, "EarlyHints"},
    {200, "OK"}, {201, "Created"}, {202, "Accepted"}, {203, "NonAuthoritativeInformation"},
    {204, "NoContent"}, {205, "ResetContent"}, {206, "PartialContent"}, {207, "MultiStatus"},
    {208, "AlreadyReported"}, {226, "IMUsed"},
    {300, "MultipleChoices"}, {301, "MovedPermanently"}, {302, "Found"}, {303, "SeeOther"},
    {304, "NotModified"}, {305, "UseProxy"}, {306, "Unused"}, {307, "TemporaryRedirect"},
    {308, "PermanentRedirect"},
    {400, "BadRequest"}, {401, "Unauthorized"}, {402, "PaymentRequired"}, {403, "Forbidden"},
    {404, "NotFound"}, {405, "MethodNotAllowed"}, {406, "NotAcceptable"},
    {407, "ProxyAuthenticationRequired"}, {408, "RequestTimeout"}, {409, "Conflict"}, {410, "Gone"},
    {411, "LengthRequired"}, {412, "PreconditionFailed"}, {413, "RequestEntityTooLarge"},
    {414, "RequestUriTooLong"}, {415, "UnsupportedMediaType"}, {416, "RequestedRangeNotSatisfiable"},
    {417, "ExpectationFailed"}, {421, "MisdirectedRequest"}, {422, "UnprocessableEntity"},
    {423, "Locked"}, {424, "FailedDependency"}, {426, "UpgradeRequired"},
    {428, "PreconditionRequired"}, {429, "TooManyRequests"}, {431, "RequestHeaderFieldsTooLarge"},
    {451, "UnavailableForLegalReasons"},
    {500, "InternalServerError"}, {501, "NotImplemented"}, {502, "BadGateway"},
    {503, "ServiceUnavailable"}, {504, "GatewayTimeout"}, {505, "HttpVersionNotSupported"},
    {506, "VariantAlsoNegotiates"}, {507, "InsufficientStorage"}, {508, "LoopDetected"},
    {510, "NotExtended"}, {511, "NetworkAuthenticationRequired"},
};

// Equal neighbours pass this check, so it does not report a code entered twice. A new entry goes
// in by number, for example 425 between 424 and 426.
static_assert(std::is_sorted(std::begin(Names), std::end(Names),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));

}  // namespace

std::optional<std::string_view> StatusName(int code) {
    // The comparator takes the entry first and the number second, the order in which lower_bound
    // passes them.
    const auto found = std::lower_bound(std::begin(Names), std::end(Names), code,
                                        [](const auto& entry, int value) { return entry.first < value; });
    // The search gives the first entry not below the code, which may be a different one: 418 lands
    // on 421, and 600 on the end, which must not be read.
    if (found == std::end(Names) || found->first != code) return std::nullopt;
    return found->second;
}

}  // namespace Valdrome::Middlewares
