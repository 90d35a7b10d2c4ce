/*
 * Puts each request between two log lines and decides whether it goes further. InvokeAsync logs
 * the request, registers the response line as completion hook and hands over to Filter, which
 * tests the path, then the black list, then the white list, and calls next only when none of them
 * stops the request. The three lists are filled in the constructor and are const afterwards, so
 * filtering takes no lock.
 */
#include "access/AuthAndLogMiddleware.hpp"

#include <spdlog/logger.h>

#include <algorithm>
#include <charconv>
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

// Returns a reference into the caller's list, not a copy. An empty list is accepted; a null one
// throws with the setting's name in the message.
const std::vector<Text>& RequiredList(const TextList& list, const char* name) {
    if (!list) throw std::invalid_argument(std::string(name) + " must be a list of texts, not null.");
    return *list;
}

// The dot must match exactly and the letters in either case: "x.PHP" and a bare ".php" match,
// "x.php5" and "x.php/" do not.
bool EndsWithPhp(std::string_view path) {
    if (path.size() < 4) return false;
    const std::string_view end = path.substr(path.size() - 4);
    return end[0] == '.' && Platform::EqualsIgnoreCase(end.substr(1), "php");
}

// Expects a path whose leading slashes are already gone. "C/x" and "s/" qualify; "c" without a
// slash and "cmd/x" do not.
bool IsCommandOrStatusPath(std::string_view path) {
    if (path.size() < 2 || path[1] != '/') return false;
    const char first = ToLowerAscii(path[0]);
    return first == 'c' || first == 's';
}

// Passing a string view logs the text as it stands, so braces in a request path are not taken for
// format placeholders.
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
    // With blocking off the list is not looked at, so a null CommonAttackPath throws only while
    // blocking is on.
    if (!config.BlockCommonAttackPath) return paths;
    // A null entry names no path, so it is left out.
    for (const auto& entry : RequiredList(config.CommonAttackPath, "CommonAttackPath"))
        if (entry) paths.insert(*entry);
    return paths;
}

void AuthAndLogMiddleware::InvokeAsync(HttpContext& context, const std::function<void(HttpContext&)>& next) {
    // Comes before Filter, so a dropped or refused request leaves its request line too.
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
    // "//c/x" is tested as "c/x", and black-list entries match only when written without a leading
    // slash. For a path of slashes alone the search gives npos, which min caps at the length,
    // leaving an empty path.
    path.remove_prefix(std::min(path.find_first_not_of('/'), path.size()));

    // Probing paths are dropped whatever the client, white-listed or not.
    if (PathBlackList.contains(path) || EndsWithPhp(path)) {
        // Set before Abort, so that the response line reports 499.
        context.Status = DroppedStatus;
        context.Abort();
        return;
    }

    // Mapped IPv4 clients (a dual-stack listener) are matched as the IPv4 address they carry.
    std::optional<Platform::IpAddress> client;
    if (context.ClientAddress) client = context.ClientAddress->Unmapped();

    // A request without a client address cannot match here and goes on to the next test.
    if (!IpBlackListMatchers.empty() && client && IpBlackListMatchers.AnyMatch(*client)) {
        context.Status = DroppedStatus;
        context.Abort();
        return;
    }

    // An empty white list restricts nothing. Once it has entries, a client without an address
    // counts as not listed and gets 403 on these paths.
    if (!IpWhiteListMatchers.empty() && IsCommandOrStatusPath(path) &&
        !(client && IpWhiteListMatchers.AnyMatch(*client))) {
        context.Status = ForbiddenStatus;
        context.StartResponse();
        return;
    }

    next(context);
}

void AuthAndLogMiddleware::AppendOpening(std::string& line, const HttpContext& context) {
    line += '[';
    line += context.TraceIdentifier;
    line += "] ";
    // Without an address both surrounding spaces remain, as in "[id]  GET ".
    if (context.ClientAddress) Platform::AppendClientAddressText(line, *context.ClientAddress);
    line += ' ';
    Platform::AppendUpperAscii(line, context.Method);
    line += ' ';
}

void AuthAndLogMiddleware::AppendRequestLine(std::string& line, const HttpContext& context) {
    AppendOpening(line, context);
    context.AppendDisplayUrl(line);
}

void AuthAndLogMiddleware::AppendResponseLine(std::string& line, const HttpContext& context) {
    AppendOpening(line, context);
    AppendPercentEncodedPath(line, context.Path);
    line += " returns ";
    // A 32-bit number takes at most 11 characters with its sign, so the conversion always fits.
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, context.Status).ptr;
    const std::string_view code(digits, static_cast<size_t>(end - digits));
    line += code;
    line += '(';
    const auto name = StatusName(context.Status);
    // A status without a name shows its number twice, in the form 599(599).
    line += name ? *name : code;
    line += ')';
}

std::string AuthAndLogMiddleware::RequestLine(const HttpContext& context) {
    std::string line;
    AppendRequestLine(line, context);
    return line;
}

std::string AuthAndLogMiddleware::ResponseLine(const HttpContext& context) {
    std::string line;
    AppendResponseLine(line, context);
    return line;
}

// Each thread builds its lines in a text of its own, kept from line to line.
void AuthAndLogMiddleware::LogRequest(const HttpContext& context) {
    thread_local std::string line;
    line.clear();
    AppendRequestLine(line, context);
    WriteInfo(line);
}

void AuthAndLogMiddleware::LogResponse(const HttpContext& context) {
    thread_local std::string line;
    line.clear();
    AppendResponseLine(line, context);
    WriteInfo(line);
}

spdlog::logger& AuthAndLogMiddleware::ApiLogger() {
    static const std::shared_ptr<spdlog::logger> logger = Utilities::LogHelper::GetLogger("Api");
    return *logger;
}

}  // namespace Valdrome::Middlewares
