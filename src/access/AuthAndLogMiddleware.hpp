#pragma once
// Logs every request and answer, drops probing paths and black-listed clients, and keeps the
// command and status paths for white-listed clients.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "access/IpMatcherList.hpp"
#include "config/Config.hpp"
#include "contracts/Text.hpp"
#include "platform/http/Routing.hpp"

namespace spdlog { class logger; }

namespace Valdrome::Middlewares {

class AuthAndLogMiddleware : public Platform::IMiddleware {
public:
    // Exact texts; looked up with the string_view of a path, without a copy.
    struct PathHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    using PathSet = std::unordered_set<std::string, PathHash, std::equal_to<>>;

    // Built once from the configuration, when the host builds its pipeline. Throws on a bad list.
    explicit AuthAndLogMiddleware(const Configs::Config& config);

    void InvokeAsync(Platform::HttpContext& context, const std::function<void(Platform::HttpContext&)>& next) override;

    // CommonAttackPath as written when BlockCommonAttackPath is true, else empty.
    static PathSet InitializePathBlackList(const Configs::Config& config);
    // One matcher per entry, in order; throws std::invalid_argument at the first bad entry.
    static IpMatchers::IpMatcherList InitializeIpList(const std::vector<Text>& entries);
    // "[" trace id "] " address " " METHOD " " display URL.
    static void LogRequest(const Platform::HttpContext& context);
    // "[" trace id "] " address " " METHOD " " encoded path " returns " code "(" name ")".
    // Registered as the request's completion hook: written when the answer is complete.
    static void LogResponse(const Platform::HttpContext& context);
    static std::string RequestLine(const Platform::HttpContext& context);
    static std::string ResponseLine(const Platform::HttpContext& context);
    // The logger "Api", taken once.
    static spdlog::logger& ApiLogger();

    const PathSet PathBlackList;
    const IpMatchers::IpMatcherList IpBlackListMatchers;
    const IpMatchers::IpMatcherList IpWhiteListMatchers;

private:
    // "[" trace id "] " address " " METHOD " ": what both lines begin with.
    static void AppendOpening(std::string& line, const Platform::HttpContext& context);
    static void AppendRequestLine(std::string& line, const Platform::HttpContext& context);
    static void AppendResponseLine(std::string& line, const Platform::HttpContext& context);
    // Drops, refuses or passes the request on; the completion hook logs the response line.
    void Filter(Platform::HttpContext& context, const std::function<void(Platform::HttpContext&)>& next) const;
};

}  // namespace Valdrome::Middlewares
