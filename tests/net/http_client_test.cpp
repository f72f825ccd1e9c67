/*
 * Checks CHttpClient against a local CTestPeer, a server that records the requests it receives and
 * either answers, stays silent, streams without end, answers slowly or cuts its answer short.
 * Builders such as Plain, UploadProfile, Put, Send, PostForm and Delete produce an SHttpRequest.
 * Perform sends it and returns an SHttpResponse, Start runs it as a cancellable task, and Download
 * issues a HEAD and then a GET into a file. The tests compare the exact bytes the peer received,
 * refusals made before any connection, errors from misbehaving servers, and the form encoding
 * helpers.
 */
#include "net/http_client.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "test_peer.h"

namespace orvex {
namespace {

using test::CTestPeer;

// The header block and body of the one request a peer received, with the Host line (its
// port differs from run to run) checked and removed.
std::string Received(const CTestPeer& peer) {
    const auto requests = peer.Requests();
    EXPECT_EQ(requests.size(), 1u);
    // Returns empty after a failed size check, so the comparison reports a mismatch instead of
    // reading from an empty list.
    if (requests.empty()) {
        return {};
    }
    std::string request = requests.front();
    const auto host = request.find("Host: 127.0.0.1:");
    EXPECT_NE(host, std::string::npos);
    if (host != std::string::npos) {
        // The length erased runs from the start of Host through its CRLF: the CRLF's index plus 2,
        // minus the start.
        request.erase(host, request.find("\r\n", host) + 2 - host);
    }
    return request;
}

TEST(HttpClientTest, RequestFormsGoOnTheWireByteForByte) {
    using namespace std::string_literals;
    const std::string accept = "Accept:application/prs.Talmo.v1+json\r\n";
    const std::string multipart =
        "Content-Type: multipart/form-data; boundary=--boundary_tovraktest\r\n";
    const std::string bearer = "Authorization:Bearer tok123\r\n";
    const std::string form =
        "Content-Type: application/x-www-form-urlencoded ;boundary=--boundary_tovraktest\r\n";
    // The body ends with a NUL byte after the closing boundary, which the s literal keeps in the
    // string and in its size.
    const std::string uploadBody =
        "----boundary_tovraktest\r\n"
        "Content-Disposition: form-data; name=\"profile\"; filename=\"a.png\"\r\n"
        "Content-Type:application/octet-stream\r\n\r\n"
        "abc\r\n"
        "----boundary_tovraktest--\r\n\0"s;
    struct SCase {
        const char* name;
        std::function<SHttpRequest(const std::string& url)> build;
        std::string expected;
    };
    // The login's Content-Length is 32: username=abc123 and password=pw1234 are 15 characters
    // each, plus the ampersand and the trailing NUL. Send and Delete with an empty body still send
    // one NUL byte, hence length 1; Put sends length 0, and the lower-case get goes out as GET
    // with no length line.
    const std::vector<SCase> cases = {
        {"plain login",
         [](const std::string& url) {
             return CHttpClient::Plain("POST", url, "username=abc123&password=pw1234\0"s);
         },
         "POST /api/authorizations HTTP/1.1\r\nUser-Agent: WinHTTP Client/1.0\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n" +
             accept + "Content-Length: 32\r\n\r\nusername=abc123&password=pw1234\0"s},
        {"plain get in lower case",
         [](const std::string& url) { return CHttpClient::Plain("get", url, {}); },
         "GET /api/authorizations HTTP/1.1\r\nUser-Agent: WinHTTP Client/1.0\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n" +
             accept + "\r\n"},
        {"profile upload",
         [](const std::string& url) {
             return CHttpClient::UploadProfile(url, "tok123", "a.png", "abc");
         },
         "POST /api/authorizations HTTP/1.1\r\nUser-Agent: tovrak post test/1.0\r\n" + multipart +
             accept + bearer + "Content-Length: " + std::to_string(uploadBody.size()) + "\r\n\r\n" +
             uploadBody},
        {"token refresh", [](const std::string& url) { return CHttpClient::Put(url, "tok123"); },
         "PUT /api/authorizations HTTP/1.1\r\n" + multipart + accept + bearer +
             "Content-Length: 0\r\n\r\n"},
        {"send", [](const std::string& url) { return CHttpClient::Send("GET", url, "tok123", ""); },
         "GET /api/authorizations HTTP/1.1\r\n" + multipart + accept + bearer +
             "Content-Length: 1\r\n\r\n\0"s},
        {"form",
         [](const std::string& url) { return CHttpClient::PostForm(url, "tok123", "score=5"); },
         "POST /api/authorizations HTTP/1.1\r\n" + form + accept + bearer +
             "Content-Length: 7\r\n\r\nscore=5"},
        {"delete", [](const std::string& url) { return CHttpClient::Delete(url, "tok123", ""); },
         "DELETE /api/authorizations HTTP/1.1\r\n" + form + accept + bearer +
             "Content-Length: 1\r\n\r\n\0"s},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A fresh peer per case, so each holds exactly the one request that Received expects.
        CTestPeer peer(CTestPeer::EMode::Answer, CTestPeer::Reply(200, "{}"));
        const SHttpResponse response =
            CHttpClient().Perform(entry.build(peer.Url("/api/authorizations")));
        EXPECT_TRUE(response.Ok()) << HttpErrorText(response.error);
        EXPECT_EQ(Received(peer), entry.expected);
    }
}

TEST(HttpClientTest, ImageUploadNamesItsPartAndType) {
    const std::string body = CHttpClient::MultipartBody("image", "a.png", "image/png", "abc");
    using namespace std::string_literals;
    EXPECT_EQ(body,
              "----boundary_tovraktest\r\n"
              "Content-Disposition: form-data; name=\"image\"; filename=\"a.png\"\r\n"
              "Content-Type:image/png\r\n\r\nabc\r\n"
              "----boundary_tovraktest--\r\n\0"s);
    // A quote or a line break in a file name cannot break out of the disposition line.
    const SHttpRequest request =
        CHttpClient::UploadImage("http://127.0.0.1/", "t", "x\"\r\ny.png", "");
    // The quote, the CR and the LF each became an underscore: three characters, three underscores.
    EXPECT_NE(request.body.find("filename=\"x___y.png\""), std::string::npos);
}

TEST(HttpClientTest, RefusedRequestsSendNothing) {
    CTestPeer peer(CTestPeer::EMode::Answer, CTestPeer::Reply(200, "{}"));
    const CHttpClient client;
    struct SCase {
        const char* name;
        SHttpRequest request;
        EHttpError error;
    };
    // Plain refuses PUT; tokens with CR, LF or other control bytes are refused so they cannot add
    // header lines; plain HTTP must stay on a loopback host; other schemes and an empty URL are
    // refused.
    const std::vector<SCase> cases = {
        {"method PUT on the plain form", CHttpClient::Plain("PUT", peer.Url(), {}),
         EHttpError::InvalidRequest},
        {"line break in a token", CHttpClient::Put(peer.Url(), "abc\r\nX-Injected: 1"),
         EHttpError::InvalidRequest},
        {"control byte in a token", CHttpClient::Put(peer.Url(), std::string("a\x01z")),
         EHttpError::InvalidRequest},
        {"plain HTTP to another host", CHttpClient::Plain("GET", "http://example.org/", {}),
         EHttpError::UnsafeUrl},
        {"another scheme", CHttpClient::Plain("GET", "file:///etc/passwd", {}),
         EHttpError::UnsafeUrl},
        {"empty URL", CHttpClient::Plain("GET", "", {}), EHttpError::UnsafeUrl},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(client.Perform(entry.request).error, entry.error);
    }
    // The peer saw no request, so every refusal happened before connecting.
    EXPECT_TRUE(peer.Requests().empty());
}

TEST(HttpClientTest, LoopbackAndHttpsAreAllowed) {
    for (const char* url : {"http://127.0.0.1:8080/a", "http://localhost/", "http://[::1]:9/",
                            "https://cloud.example.org/api"}) {
        EXPECT_TRUE(IsAllowedUrl(url)) << url;
    }
    // localhost.example.org shows that the host must match exactly rather than start with
    // localhost; a private address is not loopback; ftp is refused even to loopback.
    for (const char* url :
         {"http://10.0.0.1/", "http://localhost.example.org/", "ftp://127.0.0.1/"}) {
        EXPECT_FALSE(IsAllowedUrl(url)) << url;
    }
}

TEST(HttpClientTest, ErrorAnswersKeepTheirBodyAndStatus) {
    CTestPeer peer(CTestPeer::EMode::Answer, CTestPeer::Reply(404, R"({"message":"gone"})"));
    const SHttpResponse response = CHttpClient().Perform(CHttpClient::Plain("GET", peer.Url(), {}));
    // Ok reflects the transfer, not the status: a 404 still succeeds and keeps its body.
    EXPECT_TRUE(response.Ok());
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, R"({"message":"gone"})");
}

TEST(HttpClientTest, MisbehavingServersEndWithAClearError) {
    SHttpOptions options;
    // The short stall limit keeps the silent case quick, and the 26000-byte cap ends the endless
    // answer.
    options.stallTimeout = std::chrono::milliseconds(500);
    options.maxResponseBytes = 26'000;
    const CHttpClient client(options);
    {
        SCOPED_TRACE("silent");
        CTestPeer peer(CTestPeer::EMode::Silent);
        EXPECT_EQ(client.Perform(CHttpClient::Plain("GET", peer.Url(), {})).error,
                  EHttpError::TimedOut);
    }
    {
        SCOPED_TRACE("endless answer: cut at the cap, nothing kept");
        CTestPeer peer(CTestPeer::EMode::Endless);
        const SHttpResponse response = client.Perform(CHttpClient::Plain("GET", peer.Url(), {}));
        EXPECT_EQ(response.error, EHttpError::TooLarge);
        // An answer cut at the cap keeps no partial body.
        EXPECT_TRUE(response.body.empty());
    }
    {
        SCOPED_TRACE("slow but steady");
        // A slow reply still succeeds under the same 500 ms stall limit.
        CTestPeer peer(CTestPeer::EMode::Slow, CTestPeer::Reply(200, R"({"a":1})"));
        const SHttpResponse response = client.Perform(CHttpClient::Plain("GET", peer.Url(), {}));
        EXPECT_TRUE(response.Ok());
        EXPECT_EQ(response.body, R"({"a":1})");
    }
    {
        SCOPED_TRACE("nobody listening");
        std::string url;
        {
            // The peer is destroyed at the end of this block, so its URL then points at a port
            // nobody listens on.
            CTestPeer gone(CTestPeer::EMode::Silent);
            url = gone.Url();
        }
        EXPECT_EQ(client.Perform(CHttpClient::Plain("GET", url, {})).error,
                  EHttpError::Unreachable);
    }
}

TEST(HttpClientTest, CancellingATaskWakesItsCaller) {
    CTestPeer peer(CTestPeer::EMode::Silent);
    std::promise<SHttpResponse> done;
    // The callback fulfils the promise, and get blocks until the callback has run.
    CHttpTask task =
        CHttpClient().Start(CHttpClient::Plain("GET", peer.Url(), {}),
                            [&done](SHttpResponse r) { done.set_value(std::move(r)); });
    // The silent peer never answers, so only Cancel can end the task, and the callback is still
    // called, with Cancelled.
    task.Cancel();
    EXPECT_EQ(done.get_future().get().error, EHttpError::Cancelled);
}

class HttpDownloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Named by the process id so that concurrent test processes use different folders.
        m_folder =
            std::filesystem::temp_directory_path() / ("orvex-download-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::filesystem::path m_folder;
};

TEST_F(HttpDownloadTest, HeadThenGetIntoTheFileWithProgress) {
    std::string content(2500, 'x');
    // Marking the first and last bytes lets the comparison catch a shifted or truncated file.
    content[0] = 'a';
    content[2499] = 'z';
    CTestPeer peer(CTestPeer::EMode::Answer, CTestPeer::Reply(200, content));
    std::vector<std::pair<double, double>> reports;
    const auto target = m_folder / "a.json";
    // Progress reports arrive as (total, received) pairs.
    const SHttpResponse response = CHttpClient().Download(
        peer.Url("/files/a"), target, {},
        [&](double total, double received) { reports.emplace_back(total, received); });
    ASSERT_TRUE(response.Ok()) << HttpErrorText(response.error);
    const auto requests = peer.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // rfind from position 0 checks that each request begins with the given line.
    EXPECT_EQ(requests[0].rfind("HEAD /files/a HTTP/1.1\r\n", 0), 0u);
    EXPECT_EQ(requests[1].rfind("GET /files/a HTTP/1.1\r\n", 0), 0u);
    ASSERT_FALSE(reports.empty());
    // The last report has both total and received at the full 2500 bytes.
    EXPECT_EQ(reports.back(), std::make_pair(2500.0, 2500.0));
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), content);
}

TEST_F(HttpDownloadTest, AnAnswerCutShortLeavesNoFileAndReportsTotalZero) {
    CTestPeer peer(CTestPeer::EMode::CutShort, std::string(1500, 'y'));
    std::vector<std::pair<double, double>> reports;
    const auto target = m_folder / "b.json";
    const SHttpResponse response = CHttpClient().Download(
        peer.Url("/files/b"), target, {},
        [&](double total, double received) { reports.emplace_back(total, received); });
    EXPECT_FALSE(response.Ok());
    ASSERT_FALSE(reports.empty());
    // When the answer ends early, the last report has total 0.
    EXPECT_EQ(reports.back().first, 0.0);
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));  // neither the file nor a temporary
}

TEST(HttpClientTest, FormValuesArePercentEncoded) {
    // Letters, digits, @ and . pass unchanged; other bytes become %XX in upper-case hex, a space
    // included as %20, and multibyte UTF-8 is encoded byte by byte.
    const std::pair<const char*, const char*> cases[] = {
        {"abc123", "abc123"},
        {"a@b.cd", "a@b.cd"},
        {"a&b=c d+e", "a%26b%3Dc%20d%2Be"},
        {"\xE4\xB8\xAD", "%E4%B8%AD"},
        {"line\r\n", "line%0D%0A"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(FormEncode(in), out);
        std::string back;
        // Decoding each output must give the input back.
        EXPECT_TRUE(FormDecode(out, back));
        EXPECT_EQ(back, in);
    }
    std::string ignored;
    // A truncated escape and one with non-hex digits both make FormDecode fail.
    EXPECT_FALSE(FormDecode("%4", ignored));
    EXPECT_FALSE(FormDecode("%zz", ignored));
}

}  // namespace
}  // namespace orvex
