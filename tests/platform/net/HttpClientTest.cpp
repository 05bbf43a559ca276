/*
 * Runs the HTTP client against small servers inside the test process and checks both ends: the
 * reply the caller gets, and what the server actually received. The cases go from plain requests
 * through time-outs, trust, redirections, forms, uploads and downloads to cancelling, and end with
 * the URL escaping that forms and queries rest on. Some settings, such as the extra authority file
 * and the redirect rule, belong to the whole process, so the tests that set them also clear them.
 */
#include "HttpTestServer.h"
#include "TlsTestServer.h"

#include "platform/foundation/Paths.h"
#include "platform/net/HttpCacheRules.h"
#include "platform/net/HttpClient.h"
#include "platform/net/UrlEscape.h"
#include "tests/support/RawHttpListener.h"
#include "tests/support/TempDir.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace murrex::platform;
using murrex::test::HttpTestServer;
using murrex::test::ServedRequest;
using murrex::test::ServedResponse;
using murrex::test::TempDir;

namespace {

// A file that cannot be opened reads as an empty string, so callers compare with known content.
std::string readAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Holds NUL, CR, LF and the bytes above 127, which text handling would cut or change. The counter
// is an int because a char could not count to 256.
std::string allByteValues()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// Counts the direct entries, folders included, and throws if the folder does not exist.
size_t filesIn(const std::filesystem::path& dir)
{
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()));
}

// Searches the kernel's list of this process's mappings. The slash ties the match to the start of
// a file name, and the open end lets a numbered name such as libcurl.so.4 match too.
bool mapped(const std::string& library)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/" + library) != std::string::npos;
}

}

// libcurl and the TLS, name and compression libraries under it come in with
// the first request: a start that sends none never maps them. (Each test
// runs as a process of its own.)
TEST(HttpClient, LibcurlIsMappedOnlyOnceARequestIsSent)
{
    ASSERT_FALSE(mapped("libcurl.so"));
    HttpClient client;
    // Making a client must not load the library either; the request further down does.
    EXPECT_FALSE(mapped("libcurl.so"));
    HttpTestServer server([](const ServedRequest&) { return ServedResponse { 200, {}, "up" }; });
    HttpReply reply = client.get(server.url("/"));
    ASSERT_TRUE(reply.ok()) << reply.errorText;
    EXPECT_EQ(reply.body, "up");
    EXPECT_TRUE(mapped("libcurl.so"));
    // An HTTP date is read by the loaded library too.
    EXPECT_EQ(parseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777);
}

TEST(HttpClient, GetSendsUserAgentAndReturnsBody)
{
    HttpTestServer server([](const ServedRequest&) { return ServedResponse { 200, { { "X-Reply", "yes" } }, "<retVal>0</retVal>" }; });
    HttpClient client;
    client.setUserAgent("Mozilla/5.0 (test)");
    HttpReply reply = client.get(server.url("/user/getcount_api.php?username=13800000000"));
    ASSERT_TRUE(reply.ok()) << reply.errorText;
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "<retVal>0</retVal>");
    // Asked for in lower case although the server sent X-Reply: reply fields are found whatever
    // the case of their names.
    EXPECT_EQ(reply.header("x-reply"), "yes");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/user/getcount_api.php?username=13800000000");
    EXPECT_EQ(requests[0].header("User-Agent"), "Mozilla/5.0 (test)");
}

// A 404 is a finished exchange: transportOk() holds while ok() does not, and the body stays
// available because the service puts its own result code there.
TEST(HttpClient, NotFoundKeepsStatusAndBody)
{
    HttpTestServer server([](const ServedRequest&) { return ServedResponse { 404, {}, "<retVal>-3</retVal>" }; });
    HttpReply reply = HttpClient().get(server.url("/missing"));
    EXPECT_TRUE(reply.transportOk());
    EXPECT_FALSE(reply.ok());
    EXPECT_EQ(reply.status, 404);
    EXPECT_EQ(reply.body, "<retVal>-3</retVal>");
}

TEST(HttpClient, IdleTimeOutEndsARequestThatNeverAnswers)
{
    HttpTestServer server([](const ServedRequest&) { return ServedResponse { .hang = true }; });
    HttpClient client;
    client.setTimeout(std::chrono::milliseconds(300));
    HttpReply reply = client.get(server.url("/slow"));
    EXPECT_EQ(reply.error, HttpError::TimedOut);
    // No status line ever came, so the status stays 0 and the error alone tells what happened.
    EXPECT_EQ(reply.status, 0);
    EXPECT_FALSE(reply.errorText.empty());
}

// A server that sends its reply one byte at a time never lets the idle
// time-out run out; the whole-request deadline ends the request.
TEST(HttpClient, DeadlineEndsARequestWhoseReplyDrips)
{
    // Read on the listener's side while the test sets it, hence atomic. It is declared before the
    // listener so that it is destroyed after it.
    std::atomic<bool> stop { false };
    murrex::test::RawHttpListener dripping([&](int connection, const std::string&) {
        // Five seconds of drops, then the server gives up.
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(250, 'x');
        for (char c : reply) {
            // Once the client has given up, the send fails. MSG_NOSIGNAL turns that into an error
            // result; a SIGPIPE would end the whole test process.
            if (stop || ::send(connection, &c, 1, MSG_NOSIGNAL) != 1)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(connection);
    });
    struct Case {
        const char* what;
        // Without a value the client falls back on a deadline drawn from the idle time-out, here 3
        // * 200 = 600 ms.
        std::optional<Duration> deadline;
    };
    for (const Case& c : { Case { "own deadline", std::chrono::milliseconds(400) }, Case { "three idle time-outs", std::nullopt } }) {
        HttpRequest request;
        request.url = dripping.base() + "/drip";
        // A byte comes about every 20 ms, so 200 ms without data never passes and this limit alone
        // would not end the request.
        request.timeout = std::chrono::milliseconds(200);
        request.deadline = c.deadline;
        auto started = std::chrono::steady_clock::now();
        HttpReply reply = HttpClient().perform(request);
        auto took = std::chrono::steady_clock::now() - started;
        EXPECT_EQ(reply.error, HttpError::TimedOut) << c.what;
        // Well above the 400 and 600 ms deadlines, to allow for a slow machine, and still below
        // the five seconds of dripping, so the client must be the one that ended it.
        EXPECT_LT(took, std::chrono::seconds(3)) << c.what;
    }
    stop = true;
}

TEST(HttpClient, RefusedConnectionIsAConnectError)
{
    // The port of a server that is destroyed at the end of the block, so the address is a
    // plausible one with nobody listening.
    uint16_t port;
    {
        HttpTestServer closed([](const ServedRequest&) { return ServedResponse {}; });
        port = closed.port();
    }
    HttpReply reply = HttpClient().get("http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(reply.error, HttpError::Connect);
    EXPECT_EQ(reply.status, 0);
}

// An empty address and one without a scheme are refused like the foreign schemes. All of them give
// BadRequest rather than Connect, which tells a refused address from a failed connection.
TEST(HttpClient, OnlyWebSchemesAreFetched)
{
    for (const char* url : { "file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/", "", "127.0.0.1/x" }) {
        HttpReply reply = HttpClient().get(url);
        EXPECT_EQ(reply.error, HttpError::BadRequest) << url;
    }
}

TEST(HttpClient, SelfSignedCertificateIsRefused)
{
    murrex::test::TlsTestServer server;
    ASSERT_TRUE(server.isReady());
    HttpReply reply = HttpClient().get(server.url("/pay/order.php"));
    EXPECT_EQ(reply.error, HttpError::Tls) << reply.errorText;
    EXPECT_EQ(reply.status, 0);
    // The client must break off before the handshake completes, so the server never gets to see
    // the request.
    EXPECT_EQ(server.completedHandshakes(), 0);
}

// The bundle that joins a private authority to the system's is the
// client's own file: it goes into the data folder, never beside the
// authority in a folder that belongs to whoever made it.
TEST(HttpClient, TheTrustedBundleIsKeptInTheDataFolder)
{
    TempDir dir;
    // The data root belongs to the process, and the bundle's place follows from it, so it is set
    // before the bundle is asked for.
    ASSERT_TRUE(setDataRoot(dir / "data"));
    std::filesystem::create_directories(dir / "service");
    // The text is no real certificate. The test compares bytes and makes no TLS connection with
    // the bundle.
    const std::string authority = "-----BEGIN CERTIFICATE-----\nTEST\n-----END CERTIFICATE-----\n";
    {
        std::ofstream out(dir / "service" / "test-ca.pem");
        out << authority;
    }
    HttpClient::setExtraCaFile(dir / "service" / "test-ca.pem");
    std::filesystem::path bundle = HttpClient::trustedCaBundle();
    // The setting is static, so it is cleared before the checks, where a failing ASSERT would
    // leave the function early.
    HttpClient::setExtraCaFile({});
    // The bundle lies in a folder directly under the data root, hence the two steps up.
    EXPECT_EQ(bundle.parent_path().parent_path(), std::filesystem::absolute(dir / "data")) << bundle;
    EXPECT_EQ(filesIn(dir / "service"), 1u);
    std::string text = readAll(bundle);
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap round
    // and substr would throw.
    ASSERT_GE(text.size(), authority.size());
    // The private authority comes last in the bundle, byte for byte.
    EXPECT_EQ(text.substr(text.size() - authority.size()), authority);
}

TEST(HttpClient, RedirectToAFileUrlIsNotFollowed)
{
    HttpTestServer server([](const ServedRequest&) { return ServedResponse { 302, { { "Location", "file:///etc/passwd" } }, "" }; });
    HttpReply reply = HttpClient().get(server.url("/go"));
    EXPECT_FALSE(reply.ok());
    // Every line of a passwd file holds colons and the first usually starts with this text, so
    // finding it would mean the local file had been read.
    EXPECT_EQ(reply.body.find("root:"), std::string::npos);
}

TEST(HttpClient, ARedirectionIsFollowedUnlessTheRequestKeepsIt)
{
    HttpTestServer server([](const ServedRequest& request) {
        if (request.target == "/go")
            return ServedResponse { 302, { { "Location", "/landing" } }, "" };
        return ServedResponse { 200, {}, "landed" };
    });
    HttpReply followed = HttpClient().get(server.url("/go"));
    EXPECT_TRUE(followed.ok());
    EXPECT_EQ(followed.body, "landed");

    HttpRequest request;
    request.url = server.url("/go");
    request.followRedirects = false;
    HttpReply kept = HttpClient().perform(request);
    EXPECT_EQ(kept.status, 302);
    EXPECT_EQ(kept.header("Location"), "/landing");
    // The followed request made two, /go and /landing, and the kept one made one.
    EXPECT_EQ(server.requests().size(), 3u) << "the kept redirection was not followed";
}

// A request kept to https (a payment) is not sent on to a plain address by
// a redirection: the request fails and the plain address hears nothing.
// Others follow it.
TEST(HttpClient, ARequestKeptToHttpsIsNotRedirectedToPlainHttp)
{
    HttpTestServer landing([](const ServedRequest&) { return ServedResponse { 200, {}, "landed in the clear" }; });
    std::string plain = landing.url("/landing");
    // Guards the premise: if the landing address were https, the refusing case would prove
    // nothing.
    ASSERT_TRUE(plain.starts_with("http://"));
    HttpTestServer server([plain](const ServedRequest&) { return ServedResponse { 302, { { "Location", plain } }, "" }; });
    struct Case {
        bool httpsOnly;
        bool lands;
    };
    for (Case c : { Case { false, true }, Case { true, false } }) {
        SCOPED_TRACE(c.httpsOnly ? "https only" : "any");
        // The landing server lives through both cases, so each case counts the requests it added
        // itself.
        size_t before = landing.requests().size();
        HttpRequest request;
        request.url = server.url("/pay");
        request.redirectsToHttpsOnly = c.httpsOnly;
        HttpReply reply = HttpClient().perform(request);
        EXPECT_EQ(reply.ok(), c.lands) << reply.errorText;
        EXPECT_EQ(reply.body == "landed in the clear", c.lands);
        EXPECT_EQ(landing.requests().size() - before, c.lands ? 1u : 0u);
    }
}

// A request that must stay on some hosts asks for its address and before
// every hop: a hop on its own host is followed (relative or whole), one to a
// decoy fails the request and the decoy hears nothing.
TEST(HttpClient, ARedirectionGoesOnlyWhereTheRequestAllows)
{
    HttpTestServer decoy([](const ServedRequest&) { return ServedResponse { 200, {}, "decoy picture" }; });
    std::string decoyAddress = decoy.url("/p.png");
    // The server's handler refers to this string, but the address is known only once the server
    // has its port. It is filled in below, before the first request is sent.
    std::string home;
    HttpTestServer server([&](const ServedRequest& request) {
        if (request.target == "/relative")
            return ServedResponse { 302, { { "Location", "/landing" } }, "" };
        if (request.target == "/whole")
            return ServedResponse { 301, { { "Location", home + "/landing" } }, "" };
        // Two hops on the own host, /relative and then /landing, so the rule has to allow each of
        // them.
        if (request.target == "/twice")
            return ServedResponse { 307, { { "Location", "/relative" } }, "" };
        if (request.target == "/away")
            return ServedResponse { 302, { { "location", decoyAddress } }, "" };
        // The first hop stays at home and the second leaves. A check of the first target alone
        // would let this one through.
        if (request.target == "/late")
            return ServedResponse { 303, { { "Location", "/away" } }, "" };
        if (request.target == "/sideways")
            return ServedResponse { 302, { { "Location", "//127.0.0.1:" + decoyAddress.substr(decoyAddress.rfind(':') + 1) } }, "" };
        return ServedResponse { 200, {}, "landed" };
    });
    home = server.url("");
    // Without a trailing slash, so that home + "/landing" has exactly one between host and path.
    while (home.ends_with("/"))
        home.pop_back();
    struct Case {
        const char* path;
        bool lands;
    } cases[] = { { "/relative", true }, { "/whole", true }, { "/twice", true }, { "/away", false }, { "/late", false },
        { "/sideways", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<std::string> asked;
        HttpRequest request;
        request.url = server.url(c.path);
        request.allowAddress = [&](const std::string& url) {
            asked.push_back(url);
            // The slash matters: both servers share the host and differ in the port, and a bare
            // prefix ending in port 80 would also match port 8081.
            return url.starts_with(home + "/");
        };
        HttpReply reply = HttpClient().perform(request);
        EXPECT_EQ(reply.ok(), c.lands) << reply.errorText;
        EXPECT_EQ(reply.body == "landed", c.lands);
        if (!c.lands) {
            // A refused hop fails the whole request; the caller does not get the redirection
            // itself as its reply.
            EXPECT_EQ(reply.error, HttpError::BadRequest);
            ASSERT_FALSE(asked.empty());
            // The last address asked about is the decoy's, so the request stopped at the refusal.
            // The text is cut at its last slash to compare scheme, host and port.
            EXPECT_TRUE(asked.back().starts_with(decoyAddress.substr(0, decoyAddress.rfind('/')))) << asked.back();
        }
        // The rule is given whole addresses even where the Location was relative or had no scheme,
        // so it can compare prefixes without resolving anything.
        for (const auto& url : asked)
            EXPECT_TRUE(url.starts_with("http://")) << url;
    }
    // The request's own address is asked too.
    HttpRequest direct;
    direct.url = decoyAddress;
    direct.allowAddress = [&](const std::string& url) { return url.starts_with(home + "/"); };
    EXPECT_EQ(HttpClient().perform(direct).error, HttpError::BadRequest);
    // Covers all the refused cases so far. It has to come before the next request, which does
    // reach the decoy.
    EXPECT_TRUE(decoy.requests().empty());

    // Without a rule the same redirection is followed.
    HttpReply anywhere = HttpClient().get(server.url("/away"));
    EXPECT_EQ(anywhere.body, "decoy picture");
    // The reply carries the address it finally came from, not the one asked for, and a relative
    // hop appears there resolved.
    EXPECT_EQ(anywhere.url, decoyAddress);
    EXPECT_EQ(HttpClient().get(server.url("/relative")).url, home + "/landing");

    // The process's rule holds every request without one of its own: asked
    // with the requested address and each hop's; a request's own rule
    // stands in its place.
    std::vector<std::pair<std::string, std::string>> ruled;
    // This rule is static and refers to locals of the test, so it must be cleared before they go
    // out of scope.
    HttpClient::setRedirectRule([&](const std::string& requested, const std::string& target) {
        ruled.emplace_back(requested, target);
        return target.starts_with(home + "/");
    });
    EXPECT_TRUE(HttpClient::hasRedirectRule());
    // The decoy has already answered a request above, so the check is that its count does not
    // grow.
    size_t decoyHeard = decoy.requests().size();
    HttpReply refused = HttpClient().get(server.url("/late"));
    EXPECT_EQ(refused.error, HttpError::BadRequest);
    EXPECT_EQ(decoy.requests().size(), decoyHeard);
    ASSERT_FALSE(ruled.empty());
    // The first question is about the first hop. Unlike allowAddress, this rule is not asked about
    // the request's own address.
    EXPECT_EQ(ruled.front(), std::make_pair(server.url("/late"), home + "/away"));
    // The first argument stays the address originally requested on every hop; it does not become
    // the page that redirected.
    EXPECT_EQ(ruled.back(), std::make_pair(server.url("/late"), decoyAddress));
    EXPECT_EQ(HttpClient().get(server.url("/twice")).body, "landed");
    HttpRequest own;
    own.url = server.url("/away");
    // Allows everything, so the decoy is reached although the process's rule, still set, would
    // refuse it.
    own.allowAddress = [](const std::string&) { return true; };
    EXPECT_EQ(HttpClient().perform(own).body, "decoy picture");
    HttpClient::setRedirectRule(nullptr);
    EXPECT_FALSE(HttpClient::hasRedirectRule());
}

TEST(HttpClient, HeaderValuesCannotInjectLines)
{
    HttpTestServer server([](const ServedRequest&) { return ServedResponse {}; });
    HttpRequest request;
    request.url = server.url("/");
    request.headers.emplace_back("X-Name", "a\r\nX-Injected: 1");
    request.userAgent = "agent\r\nX-Other: 2";
    ASSERT_TRUE(HttpClient().perform(request).ok());
    auto served = server.requests().at(0);
    EXPECT_FALSE(served.header("X-Injected"));
    EXPECT_FALSE(served.header("X-Other"));
    // The line breaks are removed and the rest is kept, so the would-be second field ends up as
    // harmless text in the value of the first.
    EXPECT_EQ(served.header("X-Name"), "aX-Injected: 1");
}

TEST(HttpClient, PostFormEscapesFieldsInOrder)
{
    HttpTestServer server([](const ServedRequest& r) { return ServedResponse { 200, {}, "echo:" + r.body }; });
    HttpReply reply = HttpClient().postForm(server.url("/distributer/abc.php"),
        { { "sid", "a+b=c&d" }, { "name", "张三 x" }, { "empty", "" } });
    ASSERT_TRUE(reply.ok()) << reply.errorText;
    auto served = server.requests().at(0);
    EXPECT_EQ(served.method, "POST");
    EXPECT_EQ(served.header("Content-Type"), "application/x-www-form-urlencoded");
    // The separators + = & are escaped inside values, a space becomes %20 and not a plus, other
    // text is escaped by its UTF-8 bytes, and an empty field keeps its name and equals sign.
    EXPECT_EQ(served.body, "sid=a%2Bb%3Dc%26d&name=%E5%BC%A0%E4%B8%89%20x&empty=");
    // libcurl can add Expect: 100-continue to a POST and then hold the body back until the server
    // agrees; a server that ignores the field would delay the request.
    EXPECT_FALSE(served.header("Expect"));
}

TEST(HttpClient, PostFormBodyGoesOutUnchanged)
{
    HttpTestServer server([](const ServedRequest&) { return ServedResponse {}; });
    ASSERT_TRUE(HttpClient().postFormBody(server.url("/p"), "pwd=abc&buddy=1,2").ok());
    // This call takes a body that is already put together. Escaping it again would turn the comma
    // into %2C and the separators into data.
    EXPECT_EQ(server.requests().at(0).body, "pwd=abc&buddy=1,2");
}

TEST(HttpClient, ConditionalGet)
{
    const std::string stamp = "Wed, 21 Oct 2026 07:28:00 GMT";
    // Either validator alone is enough for a 304, so the requests below can test the date and the
    // tag separately.
    HttpTestServer server([&](const ServedRequest& r) {
        if (r.header("If-Modified-Since") == stamp || r.header("If-None-Match") == "\"v2\"")
            return ServedResponse { 304, {}, "" };
        return ServedResponse { 200, { { "Last-Modified", stamp }, { "ETag", "\"v2\"" } }, "list" };
    });
    HttpClient client;

    HttpReply first = client.getIfModified(server.url("/list"), "");
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.body, "list");
    EXPECT_EQ(first.header("Last-Modified"), stamp);
    EXPECT_FALSE(server.requests().at(0).header("If-Modified-Since")) << "no header for an empty stamp";

    HttpReply second = client.getIfModified(server.url("/list"), *first.header("Last-Modified"));
    EXPECT_TRUE(second.notModified());
    EXPECT_TRUE(second.body.empty());

    // With an empty stamp only the tag goes out, so this 304 can have come from If-None-Match
    // alone.
    HttpReply byTag = client.getIfModified(server.url("/list"), "", "\"v2\"");
    EXPECT_TRUE(byTag.notModified());
}

TEST(HttpClient, MultipartBytesAreExact)
{
    TempDir dir;
    // Each byte value twice, 512 bytes in all. They include CR, LF and NUL, so a part treated as
    // text would be changed or cut.
    std::string fileBytes = allByteValues() + allByteValues();
    {
        // The stream is a temporary, closed at the end of the statement, so the bytes are in the
        // file before addFile() looks at it.
        std::ofstream(dir / "voice.g729", std::ios::binary) << fileBytes;
    }
    HttpTestServer server([](const ServedRequest&) { return ServedResponse { 200, {}, "<retVal>0</retVal>" }; });

    // A fixed boundary, so that the expected body can be written out byte for byte.
    MultipartBody body("XyZ");
    body.addField("username", "13800000000");
    // Quotes and line breaks in a name are percent-escaped, or they would end the quoted name or
    // start a new header line. The value goes out as it is.
    body.addField("na\"me\r\n", "值");
    ASSERT_TRUE(body.addFile("attachment", "fileName.g729", "audio/g729", dir / "voice.g729"));
    body.addData("log", "log.txt", "", "line\n");
    // A file that cannot be read is refused here and adds no part: the expected body below has
    // none for it.
    EXPECT_FALSE(body.addFile("missing", "x", "", dir / "nope"));

    std::vector<HttpProgress> reports;
    HttpReply reply = HttpClient().upload(server.url("/media/upload.php"), body, [&](const HttpProgress& p) {
        reports.push_back(p);
        return true;
    });
    ASSERT_TRUE(reply.ok()) << reply.errorText;

    std::string expected = "--XyZ\r\nContent-Disposition: form-data; name=\"username\"\r\n\r\n13800000000\r\n"
                           "--XyZ\r\nContent-Disposition: form-data; name=\"na%22me%0D%0A\"\r\n\r\n值\r\n"
                           "--XyZ\r\nContent-Disposition: form-data; name=\"attachment\"; filename=\"fileName.g729\"\r\n"
                           "Content-Type: audio/g729\r\n\r\n"
        + fileBytes
        + "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"log\"; filename=\"log.txt\"\r\n"
          "Content-Type: application/octet-stream\r\n\r\nline\n\r\n"
          "--XyZ--\r\n";
    // The announced length and the bytes sent must agree with contentLength(); a difference would
    // leave the server waiting or cut the body.
    auto served = server.requests().at(0);
    EXPECT_EQ(served.header("Content-Type"), "multipart/form-data; boundary=XyZ");
    EXPECT_EQ(served.header("Content-Length"), std::to_string(expected.size()));
    EXPECT_EQ(body.contentLength(), expected.size());
    // Compared as a bool, because EXPECT_EQ would print hundreds of raw bytes on a mismatch.
    EXPECT_TRUE(served.body == expected) << "multipart body differs";

    ASSERT_FALSE(reports.empty());
    // Progress counts the whole body with boundaries and part headers, not just the file, and the
    // last report reaches the total.
    EXPECT_EQ(reports.back().uploaded, expected.size());
    EXPECT_EQ(reports.back().uploadTotal, expected.size());
    // Two reports may show the same count, but none may go back.
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].uploaded, reports[i - 1].uploaded);
}

TEST(HttpClient, UploadOfAVanishedFileFailsCleanly)
{
    TempDir dir;
    {
        std::ofstream(dir / "photo.jpg", std::ios::binary) << std::string(1000, 'x');
    }
    HttpTestServer server([](const ServedRequest&) { return ServedResponse {}; });
    MultipartBody body;
    ASSERT_TRUE(body.addFile("attachment", "photo.jpg", "image/jpeg", dir / "photo.jpg"));
    // The file is shortened after it was added, when its 1000 bytes were already part of the
    // length. The remaining 10 cannot fill that, so the upload must end with a File error and not
    // as a success or a stall.
    std::filesystem::resize_file(dir / "photo.jpg", 10);
    HttpReply reply = HttpClient().upload(server.url("/up"), body);
    EXPECT_EQ(reply.error, HttpError::File);
}

TEST(HttpClient, DownloadWritesTheFileAndReportsProgress)
{
    std::string payload;
    for (int i = 0; i < 300000; ++i)
        payload += static_cast<char>('a' + i % 26);
    HttpTestServer server([&](const ServedRequest&) { return ServedResponse { 200, {}, payload }; });
    TempDir dir;
    std::vector<HttpProgress> reports;
    HttpReply reply = HttpClient().download(server.url("/big.bin"), dir / "big.bin", [&](const HttpProgress& p) {
        reports.push_back(p);
        return true;
    });
    ASSERT_TRUE(reply.ok()) << reply.errorText;
    EXPECT_EQ(reply.filePath, dir / "big.bin");
    // The bytes go to the file alone; a large download is not held in memory a second time through
    // the reply.
    EXPECT_TRUE(reply.body.empty());
    EXPECT_TRUE(readAll(dir / "big.bin") == payload);
    EXPECT_EQ(filesIn(dir.path()), 1u) << "no temporary file left behind";
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().downloaded, payload.size());
    EXPECT_EQ(reports.back().downloadTotal, payload.size());
}

TEST(HttpClient, FailedDownloadLeavesNoFile)
{
    struct Case {
        const char* name;
        ServedResponse response;
        HttpError error;
        int status;
    };
    // The two failures show in different fields. The 404 is a complete exchange, so the error is
    // None and the status tells. The cut transfer already had its 200, so the status looks good
    // and the error tells. A caller has to look at ok(), which covers both.
    const Case cases[] = {
        { "not found", { 404, {}, "gone" }, HttpError::None, 404 },
        { "cut short", { 200, {}, std::string(5000, 'z'), false, 1000 }, HttpError::Other, 200 },
    };
    for (const Case& c : cases) {
        HttpTestServer server([&](const ServedRequest&) { return c.response; });
        TempDir dir;
        {
            // An earlier download under the same name. It must survive, so the target cannot be
            // opened for writing before the new content is complete.
            std::ofstream(dir / "keep.jpg") << "old";
        }
        HttpReply reply = HttpClient().download(server.url("/x"), dir / "keep.jpg");
        EXPECT_FALSE(reply.ok()) << c.name;
        EXPECT_EQ(reply.error, c.error) << c.name;
        EXPECT_EQ(reply.status, c.status) << c.name;
        EXPECT_EQ(readAll(dir / "keep.jpg"), "old") << c.name << ": the earlier file stays whole";
        // The one file is the old one; the partial download is gone.
        EXPECT_EQ(filesIn(dir.path()), 1u) << c.name;
    }
}

TEST(HttpClient, ProgressCallbackCanCancel)
{
    HttpTestServer server([](const ServedRequest&) { return ServedResponse { 200, {}, std::string(200000, 'q') }; });
    TempDir dir;
    // Goes on while nothing has arrived and returns false at the first bytes, so the cancel falls
    // in the middle of the transfer.
    HttpReply reply = HttpClient().download(server.url("/x"), dir / "x", [](const HttpProgress& p) { return p.downloaded == 0; });
    EXPECT_EQ(reply.error, HttpError::Cancelled);
    EXPECT_EQ(filesIn(dir.path()), 0u);
}

TEST(HttpClient, CancelTokenWakesAWaitingRequest)
{
    HttpTestServer server([](const ServedRequest&) { return ServedResponse { .hang = true }; });
    HttpRequest request;
    request.url = server.url("/slow");
    request.timeout = std::chrono::seconds(60);
    request.cancel = std::make_shared<HttpCancelToken>();
    // Waits until the server holds the request, so that the cancel meets one that is really
    // waiting. The time-out of 60 seconds keeps it from ending by itself first.
    std::thread canceller([&] {
        while (server.activeCount() == 0)
            std::this_thread::yield();
        request.cancel->cancel();
    });
    HttpReply reply = HttpClient().perform(request);
    // The thread uses the request and the server by reference and has to be joined before they go.
    canceller.join();
    EXPECT_EQ(reply.error, HttpError::Cancelled);
}

TEST(HttpClient, ThreadScopeTokenCancelsRequestsWithoutTheirOwn)
{
    HttpTestServer server([](const ServedRequest&) { return ServedResponse { .hang = true }; });
    auto token = std::make_shared<HttpCancelToken>();
    HttpRequest request;
    request.url = server.url("/slow");
    request.timeout = std::chrono::seconds(60);
    std::thread canceller([&] {
        while (server.activeCount() == 0)
            std::this_thread::yield();
        token->cancel();
    });
    {
        // Gives this thread a token for the requests that carry none. The canceller runs on
        // another thread, so it calls the token directly.
        HttpCancelScope scope(token);
        EXPECT_EQ(HttpCancelScope::current(), token);
        EXPECT_EQ(HttpClient().perform(request).error, HttpError::Cancelled);
        canceller.join();

        // A request's own token wins over the thread's.
        HttpTestServer answering([](const ServedRequest&) { return ServedResponse { 200, {}, "ok" }; });
        HttpRequest own;
        own.url = answering.url("/");
        // The thread's token is already cancelled at this point and the scope is still open. The
        // request can succeed only because its own token replaces the other and is not merely
        // added to it.
        own.cancel = std::make_shared<HttpCancelToken>();
        EXPECT_EQ(HttpClient().perform(own).body, "ok");
    }
    // The end of the scope takes the token away, or later requests on this thread would be
    // cancelled at once.
    EXPECT_EQ(HttpCancelScope::current(), nullptr);
}

TEST(HttpClient, OversizedBodyFails)
{
    HttpTestServer server([](const ServedRequest&) { return ServedResponse { 200, {}, std::string(10000, 'b') }; });
    HttpRequest request;
    request.url = server.url("/");
    // Less than half of the 10000 bytes served; the request fails instead of handing back a
    // shortened body.
    request.maxBodyBytes = 4096;
    EXPECT_EQ(HttpClient().perform(request).error, HttpError::TooLarge);

    // A download to a file stops at the same cap and leaves no file.
    TempDir dir;
    request.downloadPath = dir.path() / "big.dat";
    EXPECT_EQ(HttpClient().perform(request).error, HttpError::TooLarge);
    EXPECT_FALSE(std::filesystem::exists(request.downloadPath));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 0);
    // The limit itself is allowed: a body of exactly 10000 bytes passes a cap of 10000.
    request.maxBodyBytes = 10000;
    EXPECT_TRUE(HttpClient().perform(request).ok());
    EXPECT_EQ(std::filesystem::file_size(request.downloadPath), 10000u);
}

TEST(UrlEscape, QueryValues)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        { "abcXYZ019-._~", "abcXYZ019-._~" },
        { "a b", "a%20b" },
        { "a&b=c?d#e/f+g", "a%26b%3Dc%3Fd%23e%2Ff%2Bg" },
        { "张", "%E5%BC%A0" },
        { std::string("\0\xff", 2), "%00%FF" },
        { "", "" },
    };
    // Each pair is checked in both directions. The one with NUL and 0xFF is built with its length,
    // as a plain literal would end at the NUL.
    for (const auto& c : cases) {
        EXPECT_EQ(escapeQueryValue(c.in), c.out) << c.in;
        EXPECT_EQ(unescapeQueryValue(c.out), c.in) << c.out;
    }
    // Reading is lenient: a plus becomes a space, and an escape cut off at the end stays as text.
    EXPECT_EQ(unescapeQueryValue("a+b%2"), "a b%2");
    // The second argument turns off the reading of plus as a space; an escape whose digits are not
    // hexadecimal is left alone.
    EXPECT_EQ(unescapeQueryValue("%zz+", false), "%zz+");
}

TEST(UrlEscape, QueriesAndUrlTexts)
{
    EXPECT_EQ(buildQuery({ { "username", "138" }, { "msg", "a&b" } }), "username=138&msg=a%26b");
    // The query starts with a question mark, or with an ampersand if the address already has one.
    // It goes in front of a fragment, since what follows the # is not sent to the server.
    EXPECT_EQ(appendQuery("http://h/p.php", { { "a", "1" } }), "http://h/p.php?a=1");
    EXPECT_EQ(appendQuery("http://h/p.php?x=2", { { "a", "1 2" } }), "http://h/p.php?x=2&a=1%202");
    EXPECT_EQ(appendQuery("http://h/p#top", { { "a", "1" } }), "http://h/p?a=1#top");
    // A whole address keeps its separators and the escapes it already has, so %41 is not escaped
    // twice. A percent sign that starts no escape becomes %25.
    EXPECT_EQ(escapeUrlText("http://h/a b.php?q=张&r=%41"), "http://h/a%20b.php?q=%E5%BC%A0&r=%41");
    EXPECT_EQ(escapeUrlText("http://h/100%"), "http://h/100%25");
}
