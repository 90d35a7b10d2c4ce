// The access filter with a fake next stage: what is dropped, refused and passed on, and the two
// api lines that every request gets (the second when the connection completes the answer).
#include <gtest/gtest.h>

#include <stdexcept>

#include "access/ApiLogCapture.hpp"
#include "access/AuthAndLogMiddleware.hpp"

namespace Valdrome::Middlewares {
namespace {

using Platform::HttpContext;
using Platform::IpAddress;

// Passed means the next stage ran, Dropped that the connection was aborted with status 499, and
// Refused that an empty 403 answer was started.
enum class Outcome { Passed, Dropped, Refused };

// Makes entries that all hold a text; a test that needs a null entry adds it afterwards.
std::vector<Text> Texts(std::initializer_list<const char*> items) {
    std::vector<Text> texts;
    for (const char* item : items) texts.emplace_back(item);
    return texts;
}

// Each test gets a new fixture and with it default settings, an empty log and trace ids that start
// again at T1, which the expected lines rely on.
class Middleware : public ::testing::Test {
protected:
    Configs::Config Config;

    // Numbers the requests T1, T2 and so on, and counts them for the check in Run. A null client
    // leaves the address unset.
    HttpContext Context(std::string path, const char* client = "203.0.113.7") {
        HttpContext context;
        context.Method = "GET";
        context.Path = std::move(path);
        context.Headers.push_back({"Host", "localhost:5269"});
        if (client) context.ClientAddress = *IpAddress::Parse(client);
        context.TraceIdentifier = "T" + std::to_string(++requests_);
        return context;
    }

    // Runs one request through a middleware built from Config; the next stage answers 200.
    Outcome Run(const std::string& path, const char* client = "203.0.113.7") {
        // Built anew for each request, so a test may change Config between two runs and the next
        // one follows the new settings.
        AuthAndLogMiddleware middleware(Config);
        auto context = Context(path, client);
        bool nextRan = false;
        middleware.InvokeAsync(context, [&](HttpContext&) { nextRan = true; });
        context.Complete();  // as the connection does when the answer is out, or dropped
        const auto lines = log_.Messages();
        // Two lines for each request made so far, so after the third the log holds six. This also
        // means that requests a test made by hand must be completed before it calls Run.
        EXPECT_EQ(lines.size(), 2u * requests_) << path;
        if (nextRan) {
            // When the request is passed on, the filter must have left the answer untouched for
            // the next stage.
            EXPECT_FALSE(context.Aborted || context.HasStarted) << path;
            return Outcome::Passed;
        }
        // Status and abort belong together: 499 is only what the log shows, since an aborted
        // connection sends no answer.
        if (context.Status == 499) {
            EXPECT_TRUE(context.Aborted) << path;
            EXPECT_NE(lines.back().find(" returns 499(499)"), std::string::npos) << lines.back();
            return Outcome::Dropped;
        }
        EXPECT_EQ(context.Status, 403) << path;
        EXPECT_TRUE(context.HasStarted) << path;
        EXPECT_FALSE(context.Aborted) << path;
        // A refusal carries the status alone, with no text or header that explains it.
        EXPECT_TRUE(context.Body.empty());
        EXPECT_TRUE(context.ResponseHeaders.empty());
        return Outcome::Refused;
    }

    // Runs the cases in order for one client; each adds its two lines to the shared log.
    void ExpectOutcomes(const std::vector<std::pair<std::string, Outcome>>& cases, const char* client = "203.0.113.7") {
        for (const auto& [path, outcome] : cases) EXPECT_EQ(Run(path, client), outcome) << "path \"" << path << "\"";
    }

    Testing::ApiLogCapture log_;
    int requests_ = 0;
};

// Two tests apply. A path that ends in ".php" in any letter case is dropped. Otherwise the path
// without its leading slashes must equal an entry exactly, case included: "///wp-login" becomes
// "wp-login" and is dropped, while "/.env/" and "/a/.env" differ and pass. "//admin" becomes
// "admin", which is not the entry "/admin".
TEST_F(Middleware, ProbingPaths) {
    Config.CommonAttackPath = Texts({".env", "wp-login", "/admin"});
    ExpectOutcomes({
        {"/wp-admin/setup.PHP", Outcome::Dropped},
        {"/.php", Outcome::Dropped},
        {"/x.pHp", Outcome::Dropped},
        {"/php", Outcome::Passed},
        {"/x.ph", Outcome::Passed},
        {"/x.php/", Outcome::Passed},
        {"/x.php5", Outcome::Passed},
        {"/xphp", Outcome::Passed},
        {"/.env", Outcome::Dropped},
        {"//.env", Outcome::Dropped},
        {"///wp-login", Outcome::Dropped},
        {"/.ENV", Outcome::Passed},
        {"/.env/", Outcome::Passed},
        {"/a/.env", Outcome::Passed},
        {"/admin", Outcome::Passed},  // an entry with a leading "/" never matches
        {"//admin", Outcome::Passed},
        {"/", Outcome::Passed},
        {"", Outcome::Passed},
    });
}

// Tried both ways: a query must not hide a ".php" path, and ".php" at the end of a query must not
// drop a harmless path.
TEST_F(Middleware, TheQueryIsNoPartOfTheProbingTest) {
    AuthAndLogMiddleware middleware(Config);
    auto dropped = Context("/x.php");
    dropped.RawQuery = "y=1";
    dropped.HasQuery = true;
    // The next stage must not run here, so reaching it fails the test.
    middleware.InvokeAsync(dropped, [](HttpContext&) { FAIL() << "passed on"; });
    EXPECT_TRUE(dropped.Aborted);

    auto passed = Context("/x.txt");
    passed.RawQuery = "f=a.php";
    passed.HasQuery = true;
    bool ran = false;
    middleware.InvokeAsync(passed, [&](HttpContext&) { ran = true; });
    EXPECT_TRUE(ran);
}

// "/" and "///" have nothing left once the leading slashes are gone, so an empty entry equals them
// and drops the root page.
TEST_F(Middleware, AnEmptyAttackPathDropsTheRoot) {
    Config.CommonAttackPath = Texts({""});
    ExpectOutcomes({{"/", Outcome::Dropped}, {"///", Outcome::Dropped}, {"", Outcome::Dropped}, {"/f/Tool", Outcome::Passed}});
}

// The switch turns off only the list of paths; the test for ".php" stays on, so "/index.php" is
// still dropped.
TEST_F(Middleware, AttackPathsAreNotUsedWhenBlockingIsOff) {
    Config.BlockCommonAttackPath = false;
    Config.CommonAttackPath = Texts({".env", ""});
    ExpectOutcomes({{"/.env", Outcome::Passed}, {"/", Outcome::Passed}, {"/index.php", Outcome::Dropped}});
    // With blocking on, a missing list would stop the construction.
    Config.CommonAttackPath = std::nullopt;  // not even read
    EXPECT_EQ(Run("/.env"), Outcome::Passed);
    EXPECT_TRUE(AuthAndLogMiddleware::InitializePathBlackList(Config).empty());
}

// The paths form a set, and a null entry adds nothing to it: ".env" twice and a null leave one
// element.
TEST_F(Middleware, RepeatedAndNullAttackPathsAreHeldOnce) {
    Config.CommonAttackPath = Texts({".env", ".env"});
    Config.CommonAttackPath->push_back(std::nullopt);
    const auto paths = AuthAndLogMiddleware::InitializePathBlackList(Config);
    EXPECT_EQ(paths.size(), 1u);
    EXPECT_TRUE(paths.contains(".env"));
}

// The client is on both lists, and the black list wins on every path tried, also on those the
// white list does not keep. A client on neither list, or without an address, is not dropped; it is
// refused only on a kept path.
TEST_F(Middleware, BlackListDropsOnEveryPathEvenWhenWhiteListed) {
    Config.IpBlackLists = Texts({"203.0.113.0/24"});
    Config.IpWhiteLists = Texts({"203.0.113.7"});
    ExpectOutcomes({{"/f/Tool", Outcome::Dropped},
                    {"/Tool", Outcome::Dropped},
                    {"/", Outcome::Dropped},
                    {"/c/save", Outcome::Dropped},
                    {"/nothing/here", Outcome::Dropped}});
    ExpectOutcomes({{"/f/Tool", Outcome::Passed}, {"/c/save", Outcome::Refused}}, "198.51.100.1");
    ExpectOutcomes({{"/f/Tool", Outcome::Passed}, {"/c/save", Outcome::Refused}}, nullptr);
}

// The white list guards paths that start with "/c/" or "/s/" in either letter case, with extra
// leading slashes ignored, so "//s/files" is refused. The slash after the letter is needed: "/c"
// and "/cx/save" pass. The test looks only at the start, so "/x/c/save" passes and an unknown
// command such as "/c/anything" is still refused.
TEST_F(Middleware, WhiteListKeepsOnlyCommandAndStatusPaths) {
    Config.IpWhiteLists = Texts({"10.0.0.0/8"});
    ExpectOutcomes({
        {"/c/save", Outcome::Refused},
        {"/C/SAVE", Outcome::Refused},
        {"/s/files", Outcome::Refused},
        {"/S/downloads", Outcome::Refused},
        {"/c/anything", Outcome::Refused},
        {"/c/", Outcome::Refused},
        {"//s/files", Outcome::Refused},
        {"/f/Tool", Outcome::Passed},
        {"/", Outcome::Passed},
        {"/robot.txt", Outcome::Passed},
        {"/favicon.ico", Outcome::Passed},
        {"/cx/save", Outcome::Passed},
        {"/c", Outcome::Passed},
        {"/s", Outcome::Passed},
        {"/x/c/save", Outcome::Passed},
    });
    ExpectOutcomes({{"/c/save", Outcome::Passed}, {"/s/files", Outcome::Passed}}, "10.20.30.40");
    // No client address: the kept paths are refused, the others pass.
    ExpectOutcomes({{"/c/save", Outcome::Refused}, {"/f/Tool", Outcome::Passed}}, nullptr);
}

// An empty white list means no restriction, not that nobody is allowed. This holds even for a
// request without a client address.
TEST_F(Middleware, EmptyListsLeaveEveryClientIn) {
    ExpectOutcomes({{"/c/save", Outcome::Passed}, {"/s/files", Outcome::Passed}, {"/f/Tool", Outcome::Passed}});
    ExpectOutcomes({{"/c/save", Outcome::Passed}}, nullptr);
}

// Matching uses the IPv4 address inside the mapped one, since the IPv4 entries would otherwise
// miss it. The log keeps the mapped form. The white list still holds the address in the second
// run, and the black list comes first.
TEST_F(Middleware, MappedClientsAreMatchedAsIpv4AndLoggedAsReported) {
    Config.IpWhiteLists = Texts({"10.0.0.5"});
    EXPECT_EQ(Run("/c/save", "::ffff:10.0.0.5"), Outcome::Passed);
    Config.IpBlackLists = Texts({"10.0.0.5"});
    EXPECT_EQ(Run("/f/Tool", "::ffff:10.0.0.5"), Outcome::Dropped);
    const auto lines = log_.Messages();
    EXPECT_EQ(lines.back(), "[T2] ::ffff:10.0.0.5 GET /f/Tool returns 499(499)");
    // The last two lines belong to the second run, hence T2, with the request line before the
    // response line.
    EXPECT_EQ(lines[lines.size() - 2], "[T2] ::ffff:10.0.0.5 GET http://localhost:5269/f/Tool");
}

// The log is read inside the next stage: exactly the request line is there by then, and the
// response line later shows the 404 that this stage sets.
TEST_F(Middleware, RequestLineComesBeforeTheChecksAndResponseLineAfterNext) {
    AuthAndLogMiddleware middleware(Config);
    auto context = Context("/f/Tool");
    middleware.InvokeAsync(context, [&](HttpContext& passed) {
        // The stage must get the caller's own object; a status set on a copy would be lost.
        EXPECT_EQ(&passed, &context);
        EXPECT_EQ(log_.Messages(), std::vector<std::string>{"[T1] 203.0.113.7 GET http://localhost:5269/f/Tool"});
        passed.Status = 404;
    });
    context.Complete();
    EXPECT_EQ(log_.Messages().back(), "[T1] 203.0.113.7 GET /f/Tool returns 404(NotFound)");
    EXPECT_EQ(log_.Messages().size(), 2u);
}

// The answer is written after the pipeline has returned; its line waits for the connection to
// complete it, and comes once however often the connection says so.
TEST_F(Middleware, ResponseLineWaitsForTheAnswerToComplete) {
    AuthAndLogMiddleware middleware(Config);
    auto passed = Context("/f/Tool");
    middleware.InvokeAsync(passed, [](HttpContext& c) { c.Status = 200; });
    // The pipeline has returned, yet the log still holds one line.
    EXPECT_EQ(log_.Messages(), std::vector<std::string>{"[T1] 203.0.113.7 GET http://localhost:5269/f/Tool"});
    passed.Complete();
    passed.Complete();
    EXPECT_EQ(log_.Messages().back(), "[T1] 203.0.113.7 GET /f/Tool returns 200(OK)");

    auto dropped = Context("/x.php");
    middleware.InvokeAsync(dropped, [](HttpContext&) { FAIL() << "passed on"; });
    // Two lines of the first request plus the request line of the second make 3. This also shows
    // that the repeated Complete added nothing.
    EXPECT_EQ(log_.Messages().size(), 3u);
    dropped.Complete();
    EXPECT_EQ(log_.Messages().back(), "[T2] 203.0.113.7 GET /x.php returns 499(499)");
}

// When the next stage throws, the response line is written at once, before the error travels on.
// The first request still has its initial status of 200 at that moment, and the later 500 does not
// change the line.
TEST_F(Middleware, AnErrorOfNextIsLoggedWithTheStatusOfThatMomentAndPassedOn) {
    AuthAndLogMiddleware middleware(Config);
    auto context = Context("/f/Tool");
    EXPECT_THROW(middleware.InvokeAsync(context, [](HttpContext&) { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    // The host then answers 500 and completes the answer: the line was written already.
    context.Status = 500;
    // Adds no second line, as the failed call has written it already.
    context.Complete();
    auto other = Context("/s/files");
    EXPECT_THROW(middleware.InvokeAsync(other,
                                        [](HttpContext& c) {
                                            c.Status = 503;
                                            // Not a std::exception: the line must be written for a
                                            // thrown value of any type, and the value must reach
                                            // the caller as the int it was.
                                            throw 42;
                                        }),
                 int);
    // The whole log is compared, so an extra line for the 500 would fail as well.
    EXPECT_EQ(log_.Messages(), (std::vector<std::string>{
                                   "[T1] 203.0.113.7 GET http://localhost:5269/f/Tool",
                                   "[T1] 203.0.113.7 GET /f/Tool returns 200(OK)",
                                   "[T2] 203.0.113.7 GET http://localhost:5269/s/files",
                                   "[T2] 203.0.113.7 GET /s/files returns 503(ServiceUnavailable)",
                               }));
}

// Breaks one setting at a time and repairs it before breaking the next, so each error can come
// only from the setting under test.
TEST_F(Middleware, BadSettingsStopTheConstructionAndLogNothing) {
    const auto errorOf = [&] {
        try {
            AuthAndLogMiddleware middleware(Config);
        } catch (const std::invalid_argument& error) {
            // Only std::invalid_argument becomes text here; another type would escape and fail the
            // test.
            return std::string(error.what());
        }
        return std::string("(built)");
    };
    Config.IpBlackLists = Texts({"10.0.0.1", "10.0.0.0/33"});
    EXPECT_EQ(errorOf(), "An invalid IP network was specified.");
    Config.IpBlackLists = Texts({});
    Config.IpWhiteLists = Texts({"10.0.0.1-"});
    EXPECT_EQ(errorOf(), "An invalid IP address was specified.");
    Config.IpWhiteLists = std::nullopt;
    // A missing list is an error, unlike an empty one. Only the failure is checked, not its
    // wording.
    EXPECT_NE(errorOf(), "(built)");
    Config.IpWhiteLists = Texts({});
    Config.IpBlackLists = std::nullopt;
    EXPECT_NE(errorOf(), "(built)");
    Config.IpBlackLists = Texts({});
    Config.CommonAttackPath = std::nullopt;
    EXPECT_NE(errorOf(), "(built)");
    Config.BlockCommonAttackPath = false;
    // The attack paths are still missing, but with blocking off they are not read, so the
    // construction succeeds.
    EXPECT_EQ(errorOf(), "(built)");
    // Building a middleware, whether it fails or not, writes nothing to the api log; only requests
    // do.
    EXPECT_TRUE(log_.Messages().empty());
}

}  // namespace
}  // namespace Valdrome::Middlewares
