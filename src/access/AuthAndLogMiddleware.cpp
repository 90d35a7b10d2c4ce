#include "access/AuthAndLogMiddleware.hpp"

#include <spdlog/logger.h>

#include <algorithm>
#include <stdexcept>

#include "access/PathEncoding.hpp"
#include "access/StatusNames.hpp"
#include "logging/LogHelper.hpp"
#include "platform/net/ClientAddressText.hpp"
#include "platform/text/AsciiCase.hpp"

namespace Valdrome::Middlewares {

using Platform::HttpContext;
using Platform::ToLowerAscii;

namespace {

constexpr int DroppedStatus = 499;
constexpr int ForbiddenStatus = 403;

const std::vector<Text>& RequiredList(const TextList& list, const char* name) {
    if (!list) throw std::invalid_argument(std::string(name) + " must be a list of texts, not null.");
    return *list;
}

bool EndsWithPhp(std::string_view path) {
    if (path.size() < 4) return false;
    const std::string_view end = path.substr(path.size() - 4);
    return end[0] == '.' && Platform::EqualsIgnoreCase(end.substr(1), "php");
}

bool IsCommandOrStatusPath(std::string_view path) {
    if (path.size() < 2 || path[1] != '/') return false;
    const char first = ToLowerAscii(path[0]);
    return first == 'c' || first == 's';
}

void WriteInfo(const std::string& message) {
    AuthAndLogMiddleware::ApiLogger().log(spdlog::level::info, spdlog::string_view_t(message.data(), message.size()));
}

}  // namespace

AuthAndLogMiddleware::AuthAndLogMiddleware(const Configs::Config& config)
    : PathBlackList(InitializePathBlackList(config)),
      IpBlackListMatchers(InitializeIpList(RequiredList(config.IpBlackLists, "IpBlackLists"))),
      IpWhiteListMatchers(InitializeIpList(RequiredList(config.IpWhiteLists, "IpWhiteLists"))) {}

AuthAndLogMiddleware::PathSet AuthAndLogMiddleware::InitializePathBlackList(const Configs::Config& config) {
    PathSet paths;
    if (!config.BlockCommonAttackPath) return paths;
    // A null entry names no path, so it is left out.
    for (const auto& entry : RequiredList(config.CommonAttackPath, "CommonAttackPath"))
        if (entry) paths.insert(*entry);
    return paths;
}

void AuthAndLogMiddleware::InvokeAsync(HttpContext& context, const std::function<void(HttpContext&)>& next) {
    LogRequest(context);
    // The response line waits until the answer is out, or has failed, or the client has left.
    context.OnCompleted(&LogResponse);
    try {
        Filter(context, next);
    } catch (...) {
        // Logged now, with the status of this moment, before the host answers the error its way.
        context.Complete();
        throw;
    }
}

void AuthAndLogMiddleware::Filter(HttpContext& context, const std::function<void(HttpContext&)>& next) const {
    std::string_view path = context.Path;
    path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));

    // Probing paths are dropped whatever the client, white-listed or not.
    if (PathBlackList.contains(path) || EndsWithPhp(path)) {
        context.Status = DroppedStatus;
        context.Abort();
        return;
    }

    // Mapped IPv4 clients (a dual-stack listener) are matched as the IPv4 address they carry.
    std::optional<Platform::IpAddress> client;
    if (context.ClientAddress) client = context.ClientAddress->Unmapped();

    if (!IpBlackListMatchers.empty() && client && IpBlackListMatchers.AnyMatch(*client)) {
        context.Status = DroppedStatus;
        context.Abort();
        return;
    }

    if (!IpWhiteListMatchers.empty() && IsCommandOrStatusPath(path) &&
        !(client && IpWhiteListMatchers.AnyMatch(*client))) {
        context.Status = ForbiddenStatus;
        context.StartResponse();
        return;
    }

    next(context);
}

std::string AuthAndLogMiddleware::Opening(const HttpContext& context) {
    std::string opening;
    opening.reserve(64);
    opening += '[';
    opening += context.TraceIdentifier;
    opening += "] ";
    if (context.ClientAddress) Platform::AppendClientAddressText(opening, *context.ClientAddress);
    opening += ' ';
    Platform::AppendUpperAscii(opening, context.Method);
    opening += ' ';
    return opening;
}

std::string AuthAndLogMiddleware::RequestLine(const HttpContext& context) {
    std::string line = Opening(context);
    line += context.DisplayUrl();
    return line;
}

std::string AuthAndLogMiddleware::ResponseLine(const HttpContext& context) {
    std::string line = Opening(context);
    line.reserve(line.size() + 32 + context.Path.size() * 3);
    AppendPercentEncodedPath(line, context.Path);
    line += " returns ";
    const std::string code = std::to_string(context.Status);
    line += code;
    line += '(';
    const auto name = StatusName(context.Status);
    line += name ? *name : std::string_view(code);
    line += ')';
    return line;
}

void AuthAndLogMiddleware::LogRequest(const HttpContext& context) { WriteInfo(RequestLine(context)); }

void AuthAndLogMiddleware::LogResponse(const HttpContext& context) { WriteInfo(ResponseLine(context)); }

spdlog::logger& AuthAndLogMiddleware::ApiLogger() {
    static const std::shared_ptr<spdlog::logger> logger = Utilities::LogHelper::GetLogger("Api");
    return *logger;
}

}  // namespace Valdrome::Middlewares
