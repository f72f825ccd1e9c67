#pragma once
// The one place where the system speaks HTTP, on libcurl. The client knows nothing of the
// REST resources: callers build the request (the builders below give the exact byte layout
// the cloud server expects) and read the JSON that comes back.
//
// Transfers are bounded: time-outs for connecting, for a silent peer and for the whole
// request; a cap on the answer's size; cancellation through a stop token. Plain HTTP is only
// allowed to loopback hosts, HTTPS always verifies the peer. No URL, body or token is ever
// written to the trace.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvex {

enum class EHttpError {
    None,
    InvalidRequest,  // unknown method, malformed URL, a control byte in a header
    UnsafeUrl,       // neither HTTPS nor plain HTTP to a loopback host
    Unreachable,     // name not resolved, connection refused
    TimedOut,
    Cancelled,
    TooLarge,     // the answer exceeded the size cap
    Certificate,  // the peer's certificate was not accepted
    Transfer,     // the connection broke, the answer was not HTTP
    File,         // the download's file could not be written
};

// A short, secret-free description of an error, for messages and traces.
std::string_view HttpErrorText(EHttpError error);

struct SHttpResponse {
    EHttpError error = EHttpError::None;
    long status = 0;
    std::string body;

    bool Ok() const { return error == EHttpError::None; }
};

struct SHttpRequest {
    std::string method;                // "GET", "POST", "PUT", "DELETE", "HEAD"
    std::string url;                   // full URL with scheme
    std::vector<std::string> headers;  // "Name:value" or "Name: value", sent exactly so
    std::string userAgent;             // none when empty
    std::string body;
    bool hasBody = false;  // send `body` (even empty: then "Content-Length: 0")
};

struct SHttpOptions {
    std::chrono::milliseconds connectTimeout{10'000};
    // A transfer that moves no byte for this long is given up (a silent server).
    std::chrono::milliseconds stallTimeout{30'000};
    // Whole request, downloads excepted; zero for none.
    std::chrono::milliseconds requestTimeout{60'000};
    std::size_t maxResponseBytes = 1 << 20;
    std::size_t maxDownloadBytes = 64u << 20;
    // An additional certificate authority (a private server); empty for the system's set.
    std::filesystem::path caFile;
};

// (total length, bytes moved so far): a request's body while it is sent, then the answer or
// the downloaded file while it arrives. A total of 0 reports a failed download.
using HttpProgress = std::function<void(double total, double received)>;

// A request running on a worker of its own. Destroying the task cancels the transfer and
// waits for the worker. The completion callback runs on the worker (a window turns it into
// a queued call) exactly once, with EHttpError::Cancelled for a cancelled transfer, so that
// whoever waits for it always wakes.
class CHttpTask {
  public:
    CHttpTask() = default;
    explicit CHttpTask(std::jthread thread) : m_thread(std::move(thread)) {}
    CHttpTask(CHttpTask&&) noexcept = default;
    CHttpTask& operator=(CHttpTask&&) noexcept = default;
    ~CHttpTask() = default;  // jthread: requests stop, then joins

    void Cancel() { m_thread.request_stop(); }
    void Wait() {
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    bool Running() const { return m_thread.joinable(); }

  private:
    std::jthread m_thread;
};

class CHttpClient {
  public:
    explicit CHttpClient(SHttpOptions options = {});

    const SHttpOptions& Options() const { return m_options; }

    // --- the request forms, laid out byte for byte as the cloud server expects ---

    // Plain request: GET or POST (any letter case) to a full URL, form body, no token.
    // An empty body sends none; callers that want the terminating zero byte include it.
    static SHttpRequest Plain(std::string_view method, std::string_view url, std::string body);
    // Multipart upload of one file, part "profile" (application/octet-stream) or "image"
    // (image/png). `fileName` is the name the server records.
    static SHttpRequest UploadProfile(std::string_view url, std::string_view token,
                                      std::string_view fileName, std::string_view content);
    static SHttpRequest UploadImage(std::string_view url, std::string_view token,
                                    std::string_view fileName, std::string_view content);
    // PUT without a body (the token refresh).
    static SHttpRequest Put(std::string_view url, std::string_view token);
    // Any method with a text body, sent with its terminating zero byte.
    static SHttpRequest Send(std::string_view method, std::string_view url, std::string_view token,
                             std::string_view body);
    // POST of a form body (without a zero byte).
    static SHttpRequest PostForm(std::string_view url, std::string_view token,
                                 std::string_view body);
    // DELETE with a form body and its terminating zero byte.
    static SHttpRequest Delete(std::string_view url, std::string_view token, std::string_view body);
    // The multipart body of the upload forms (boundary lines, the file, a zero byte).
    static std::string MultipartBody(std::string_view part, std::string_view fileName,
                                     std::string_view contentType, std::string_view content);

    // --- running them ---

    // Blocks until the answer is read, the stop token fires or a limit is hit.
    SHttpResponse Perform(const SHttpRequest& request, std::stop_token stop = {},
                          const HttpProgress& progress = {}) const;
    // HEAD, then GET of `url` into `target` (replaced atomically once complete; nothing is
    // left behind on failure). Progress reports (total, received); failure ends with (0, n).
    SHttpResponse Download(std::string_view url, const std::filesystem::path& target,
                           std::stop_token stop = {}, const HttpProgress& progress = {}) const;

    // The same on a worker of their own; `done` runs on the worker.
    using HttpDone = std::function<void(SHttpResponse)>;
    CHttpTask Start(SHttpRequest request, HttpDone done, HttpProgress progress = {}) const;
    CHttpTask StartDownload(std::string url, std::filesystem::path target, HttpDone done,
                            HttpProgress progress = {}) const;

  private:
    SHttpOptions m_options;
};

// --- helpers the callers need to build safe requests ---

// application/x-www-form-urlencoded value: letters, digits and "-._~@*" stay as they are,
// everything else (space included) is %XX.
std::string FormEncode(std::string_view value);
// Decodes %XX and '+'; false on a malformed escape.
bool FormDecode(std::string_view text, std::string& out);
// Whether `value` may go into a header or an INI line: no CR, LF or other control byte.
bool IsSafeHeaderValue(std::string_view value);
// Whether the URL may be requested: HTTPS, or plain HTTP to a loopback host.
bool IsAllowedUrl(std::string_view url);

}  // namespace orvex
