/*
 * Builds HTTP requests and runs them through libcurl, one easy handle per transfer. The builders
 * fill an SHttpRequest with headers, body and method. Perform checks it (method, header
 * characters, URL scheme and host), lets Prepare configure a handle, and collects the answer
 * through callbacks that share one STransfer. Download first sends a HEAD request, then a GET into
 * a temporary file beside the target, and renames that file over the target only when the transfer
 * is complete and synced. Start and StartDownload run these on a jthread whose stop token is
 * polled by the progress callback; every curl outcome becomes an EHttpError.
 */
#include "net/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "platform/thread_name.h"
#include "platform/trace.h"
#include "profiles/file_writer.h"

namespace orvex {

namespace {

// Sent by Plain and every authorised request; because it begins with "Accept:", Prepare then
// leaves out its empty Accept override.
constexpr std::string_view kAccept = "Accept:application/prs.Talmo.v1+json";
// The boundary parameter is "--boundary_tovraktest", so the delimiter lines MultipartBody writes
// are "--" followed by that value.
constexpr std::string_view kMultipartType =
    "Content-Type: multipart/form-data; boundary=--boundary_tovraktest";
constexpr std::string_view kPlainFormType = "Content-Type: application/x-www-form-urlencoded";
constexpr std::string_view kAuthorisedFormType =
    "Content-Type: application/x-www-form-urlencoded ;boundary=--boundary_tovraktest";
// Plain requests use this agent and UploadProfile uses the upload one; the other authorised
// builders set none, so Prepare sets no CURLOPT_USERAGENT for them.
constexpr std::string_view kPlainUserAgent = "WinHTTP Client/1.0";
constexpr std::string_view kUploadUserAgent = "tovrak post test/1.0";

// curl_global_init must run once before any handle or URL object is made; call_once lets whichever
// of Prepare or IsAllowedUrl comes first do it, from any thread.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One deleter overloaded for the three curl object kinds, so each unique_ptr alias below frees
// with its matching curl cleanup call.
struct SCurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using CurlHandle = std::unique_ptr<CURL, SCurlDeleter>;
using CurlList = std::unique_ptr<curl_slist, SCurlDeleter>;
using CurlUrl = std::unique_ptr<CURLU, SCurlDeleter>;

// The token is not checked here; Perform's ValidRequest refuses the header if the token holds
// control characters.
std::string Bearer(std::string_view token) {
    return "Authorization:Bearer " + std::string(token);
}

bool IsLoopbackHost(std::string_view host) {
    if (host == "localhost") {
        return true;
    }
    std::string bare(host);
    // curl returns an IPv6 host in brackets, for example "[::1]", and inet_pton needs the bare
    // "::1".
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') {
        bare = bare.substr(1, bare.size() - 2);
    }
    in_addr v4{};
    if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) {
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, bare.c_str(), &v6) == 1) {
        return IN6_IS_ADDR_LOOPBACK(&v6);
    }
    return false;
}

// What a transfer collects; the callbacks below fill it.
struct STransfer {
    // Perform's response body; cap is the byte limit for either the body or the downloaded file.
    std::string* body = nullptr;
    std::size_t cap = 0;
    bool tooLarge = false;
    // Download: the open temporary file.
    IFileWriter* writer = nullptr;
    // Descriptor from CreateTemporary; -1 until the file is open.
    int fd = -1;
    bool fileFailed = false;
    // Doubles because HttpProgress takes doubles; total stays 0 unless a Content-Length header is
    // seen.
    double received = 0;
    double total = 0;
    std::stop_token stop;
    const HttpProgress* progress = nullptr;
    // A peer that moves no byte either way for `stall` is given up.
    std::chrono::milliseconds stall{0};
    // Starts at -1, so the first progress call always counts as a change and starts the stall
    // clock.
    curl_off_t lastBytes = -1;
    std::chrono::steady_clock::time_point lastChange = std::chrono::steady_clock::now();
    bool stalled = false;
};

// Returning 0 makes curl abort with CURLE_WRITE_ERROR, and tooLarge lets MapCurl report TooLarge
// instead. With cap 1000, 900 bytes held and a 200-byte chunk, 1100 exceeds 1000 and nothing is
// appended.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<STransfer*>(user);
    const size_t bytes = size * count;
    if (transfer.body->size() + bytes > transfer.cap) {
        transfer.tooLarge = true;
        return 0;
    }
    transfer.body->append(data, bytes);
    return bytes;
}

// The limit is checked before any byte of the chunk is written. The loop handles partial writes; a
// write of 0 or less makes the transfer fail as File. Downloads report their progress here, with
// total still 0 when no length was announced.
size_t WriteFile(char* data, size_t size, size_t count, void* user) {
    auto& transfer = *static_cast<STransfer*>(user);
    const size_t bytes = size * count;
    if (transfer.received + static_cast<double>(bytes) > static_cast<double>(transfer.cap)) {
        transfer.tooLarge = true;
        return 0;
    }
    size_t done = 0;
    while (done < bytes) {
        const ssize_t written = transfer.writer->Write(transfer.fd, data + done, bytes - done);
        if (written <= 0) {
            transfer.fileFailed = true;
            return 0;
        }
        done += static_cast<size_t>(written);
    }
    transfer.received += static_cast<double>(bytes);
    if (transfer.progress != nullptr && *transfer.progress) {
        (*transfer.progress)(transfer.total, transfer.received);
    }
    return bytes;
}

// curl calls this regularly even while no data moves, which is how a stop request or a stall is
// noticed. Returning 1 aborts the transfer with CURLE_ABORTED_BY_CALLBACK. Bytes in both
// directions are summed, and a stall of 0 turns the stall check off.
int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
               curl_off_t uploaded) {
    auto& transfer = *static_cast<STransfer*>(user);
    if (transfer.stop.stop_requested()) {
        return 1;
    }
    const auto now = std::chrono::steady_clock::now();
    if (downloaded + uploaded != transfer.lastBytes) {
        transfer.lastBytes = downloaded + uploaded;
        transfer.lastChange = now;
    } else if (transfer.stall.count() > 0 && now - transfer.lastChange > transfer.stall) {
        transfer.stalled = true;
        return 1;
    }
    // A request reports its body going out, then its answer coming in; a download reports
    // from its write callback.
    if (transfer.writer == nullptr && transfer.progress != nullptr && *transfer.progress) {
        // While nothing has come back, the upload total drives progress; once any answer bytes
        // arrive, only a known download total does.
        if (downloadTotal > 0) {
            (*transfer.progress)(static_cast<double>(downloadTotal),
                                 static_cast<double>(downloaded));
        } else if (uploadTotal > 0 && downloaded == 0) {
            (*transfer.progress)(static_cast<double>(uploadTotal), static_cast<double>(uploaded));
        }
    }
    return 0;
}

EHttpError MapCurl(CURLcode code, const STransfer& transfer) {
    switch (code) {
        case CURLE_OK:
            return EHttpError::None;
        case CURLE_ABORTED_BY_CALLBACK:
            // A stop request and a stall abort the same way; only the stalled flag tells them
            // apart.
            return transfer.stalled ? EHttpError::TimedOut : EHttpError::Cancelled;
        case CURLE_OPERATION_TIMEDOUT:
            return EHttpError::TimedOut;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return EHttpError::Unreachable;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
            return EHttpError::Certificate;
        // Raised when a write callback takes fewer bytes than offered; its flags give the cause.
        case CURLE_WRITE_ERROR:
            if (transfer.tooLarge) {
                return EHttpError::TooLarge;
            }
            return transfer.fileFailed ? EHttpError::File : EHttpError::Transfer;
        // Raised when the CURLOPT_MAXFILESIZE_LARGE limit set by Download is exceeded.
        case CURLE_FILESIZE_EXCEEDED:
            return EHttpError::TooLarge;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return EHttpError::InvalidRequest;
        default:
            return EHttpError::Transfer;
    }
}

// The method must be exactly one of five upper-case names, so Plain's "?"-prefixed methods fail
// here. Each header needs a colon and no control character but tab, so CR or LF cannot start an
// extra header line.
bool ValidRequest(const SHttpRequest& request) {
    static constexpr std::string_view kMethods[] = {"GET", "POST", "PUT", "DELETE", "HEAD"};
    if (std::find(std::begin(kMethods), std::end(kMethods), request.method) == std::end(kMethods)) {
        return false;
    }
    if (!IsSafeHeaderValue(request.userAgent)) {
        return false;
    }
    return std::all_of(request.headers.begin(), request.headers.end(),
                       [](const std::string& header) {
                           return !header.empty() && IsSafeHeaderValue(header) &&
                                  header.find(':') != std::string::npos;
                       });
}

// Sets up everything but the body sink; null when the request is refused.
CurlHandle Prepare(const SHttpRequest& request, const SHttpOptions& options, CurlList& headers,
                   STransfer& transfer) {
    GlobalInit();
    CurlHandle curl(curl_easy_init());
    if (!curl) {
        return nullptr;
    }
    CURL* c = curl.get();
    // Used as given; Perform has already passed it through IsAllowedUrl.
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // Only http and https, and no redirects, so the server cannot move the request to a scheme or
    // host that IsAllowedUrl never checked.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Transfers run on worker threads, where curl must not use signals for its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) {
        curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
    }
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connectTimeout.count()));
    // Read by OnProgress on every call.
    transfer.stall = options.stallTimeout;
    // Progress callbacks are off by default; without this, neither stop nor stall would ever be
    // seen.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    // The caller's STransfer must outlive curl_easy_perform, because every callback writes into
    // it.
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    if (!request.userAgent.empty()) {
        curl_easy_setopt(c, CURLOPT_USERAGENT, request.userAgent.c_str());
    }

    curl_slist* list = nullptr;
    bool hasAccept = false;
    for (const auto& header : request.headers) {
        list = curl_slist_append(list, header.c_str());
        hasAccept = hasAccept || header.rfind("Accept:", 0) == 0;
    }
    // Neither curl's own "Accept: */*" nor its "Expect: 100-continue" goes on the wire.
    if (!hasAccept) {
        // A header name with nothing after the colon removes curl's default header; "Expect:"
        // likewise stops curl from waiting for 100-continue before sending a body.
        list = curl_slist_append(list, "Accept:");
    }
    list = curl_slist_append(list, "Expect:");
    // curl keeps only the list pointer, so the caller's CurlList owns the list until after the
    // transfer.
    headers.reset(list);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);

    // curl does not copy POSTFIELDS, so request.body must stay alive and unchanged until the
    // transfer ends. The explicit size also sends any zero bytes inside the body, such as a
    // trailing NUL.
    if (request.method == "HEAD") {
        curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (request.hasBody) {
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
        // POSTFIELDS alone makes a POST; for PUT, DELETE or GET with a body, only the method word
        // on the request line changes.
        if (request.method != "POST") {
            curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
    } else if (request.method == "POST") {
        // A POST without a body still sends a Content-Length of 0.
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    } else if (request.method != "GET") {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    return curl;
}

// %.*s because HttpErrorText returns a string_view that need not be NUL-terminated.
void TraceResult(const SHttpRequest& request, const SHttpResponse& response) {
    if (TraceEnabled()) {
        TraceF("http: %s -> %ld (%.*s)", request.method.c_str(), response.status,
               static_cast<int>(HttpErrorText(response.error).size()),
               HttpErrorText(response.error).data());
    }
}

}  // namespace

std::string_view HttpErrorText(EHttpError error) {
    switch (error) {
        case EHttpError::None:
            return "ok";
        case EHttpError::InvalidRequest:
            return "invalid request";
        case EHttpError::UnsafeUrl:
            return "refused: plain HTTP to a host that is not this computer";
        case EHttpError::Unreachable:
            return "the server cannot be reached";
        case EHttpError::TimedOut:
            return "the server did not answer in time";
        case EHttpError::Cancelled:
            return "cancelled";
        case EHttpError::TooLarge:
            return "the answer is too large";
        case EHttpError::Certificate:
            return "the server's certificate is not trusted";
        case EHttpError::Transfer:
            return "the transfer failed";
        case EHttpError::File:
            return "the file cannot be written";
    }
    // Reached only for values outside the enumerators.
    return "unknown";
}

CHttpClient::CHttpClient(SHttpOptions options) : m_options(std::move(options)) {}

// The method is upper-cased first, so "get" becomes "GET", while "put" becomes "?PUT" and is
// refused.
SHttpRequest CHttpClient::Plain(std::string_view method, std::string_view url, std::string body) {
    SHttpRequest request;
    request.method = std::string(method);
    std::transform(request.method.begin(), request.method.end(), request.method.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (request.method != "GET" && request.method != "POST") {
        request.method = "?" + request.method;  // refused by Perform
    }
    request.url = std::string(url);
    request.userAgent = std::string(kPlainUserAgent);
    request.headers = {std::string(kPlainFormType), std::string(kAccept)};
    // A POST always counts as having a body, even an empty one. A GET with a body keeps GET as its
    // method through CURLOPT_CUSTOMREQUEST.
    request.hasBody = !body.empty() || request.method == "POST";
    request.body = std::move(body);
    return request;
}

// Builds a single file part. The names are not escaped here, which is why the upload builders pass
// them through QuotableName first. The reserve covers the fixed text around content.
std::string CHttpClient::MultipartBody(std::string_view part, std::string_view fileName,
                                       std::string_view contentType, std::string_view content) {
    std::string body;
    body.reserve(content.size() + 200);
    body += "----boundary_tovraktest\r\n";
    body += "Content-Disposition: form-data; name=\"";
    body += part;
    body += "\"; filename=\"";
    body += fileName;
    body += "\"\r\n";
    body += "Content-Type:";
    body += contentType;
    body += "\r\n\r\n";
    body += content;
    body += "\r\n";
    body += "----boundary_tovraktest--\r\n";
    // The NUL stays part of the body, and Prepare sends body.size() bytes, so it goes on the wire.
    body.push_back('\0');
    return body;
}

namespace {

// Leaves the user agent empty and hasBody false; each caller sets what it needs.
SHttpRequest Authorised(std::string_view method, std::string_view url, std::string_view type,
                        std::string_view token) {
    SHttpRequest request;
    request.method = std::string(method);
    request.url = std::string(url);
    request.headers = {std::string(type), std::string(kAccept), Bearer(token)};
    return request;
}

// A file name that can go between the quotes of the disposition line.
std::string QuotableName(std::string_view name) {
    std::string out;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        out.push_back(u < 0x20 || u == 0x7F || c == '"' || c == '\\' ? '_' : c);
    }
    return out;
}

}  // namespace

SHttpRequest CHttpClient::UploadProfile(std::string_view url, std::string_view token,
                                        std::string_view fileName, std::string_view content) {
    SHttpRequest request = Authorised("POST", url, kMultipartType, token);
    request.userAgent = std::string(kUploadUserAgent);
    request.body =
        MultipartBody("profile", QuotableName(fileName), "application/octet-stream", content);
    request.hasBody = true;
    return request;
}

SHttpRequest CHttpClient::UploadImage(std::string_view url, std::string_view token,
                                      std::string_view fileName, std::string_view content) {
    SHttpRequest request = Authorised("POST", url, kMultipartType, token);
    request.body = MultipartBody("image", QuotableName(fileName), "image/png", content);
    request.hasBody = true;
    return request;
}

SHttpRequest CHttpClient::Put(std::string_view url, std::string_view token) {
    SHttpRequest request = Authorised("PUT", url, kMultipartType, token);
    // The empty body with hasBody set makes Prepare send size 0 with method PUT.
    request.hasBody = true;  // "Content-Length: 0"
    return request;
}

SHttpRequest CHttpClient::Send(std::string_view method, std::string_view url,
                               std::string_view token, std::string_view body) {
    SHttpRequest request = Authorised(method, url, kMultipartType, token);
    request.body = std::string(body);
    // Like MultipartBody's, this NUL is sent as part of the body; PostForm's body has none.
    request.body.push_back('\0');
    request.hasBody = true;
    return request;
}

SHttpRequest CHttpClient::PostForm(std::string_view url, std::string_view token,
                                   std::string_view body) {
    SHttpRequest request = Authorised("POST", url, kAuthorisedFormType, token);
    request.body = std::string(body);
    request.hasBody = true;
    return request;
}

SHttpRequest CHttpClient::Delete(std::string_view url, std::string_view token,
                                 std::string_view body) {
    SHttpRequest request = Authorised("DELETE", url, kAuthorisedFormType, token);
    request.body = std::string(body);
    request.body.push_back('\0');
    request.hasBody = true;
    return request;
}

SHttpResponse CHttpClient::Perform(const SHttpRequest& request, std::stop_token stop,
                                   const HttpProgress& progress) const {
    SHttpResponse response;
    // Refused requests reach no curl code and are traced with the reason.
    if (!ValidRequest(request)) {
        response.error = EHttpError::InvalidRequest;
    } else if (!IsAllowedUrl(request.url)) {
        response.error = EHttpError::UnsafeUrl;
    }
    if (!response.Ok()) {
        TraceResult(request, response);
        return response;
    }
    STransfer transfer;
    transfer.body = &response.body;
    transfer.cap = m_options.maxResponseBytes;
    transfer.stop = std::move(stop);
    transfer.progress = &progress;
    CurlList headers;
    CurlHandle curl = Prepare(request, m_options, headers, transfer);
    // Fails without a trace line, unlike the checks above.
    if (!curl) {
        response.error = EHttpError::Transfer;
        return response;
    }
    // Only Perform sets an overall time limit; Download relies on the connect and stall limits
    // alone.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS,
                     static_cast<long>(m_options.requestTimeout.count()));
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
    const CURLcode code = curl_easy_perform(curl.get());
    response.error = MapCurl(code, transfer);
    // Read even after a failure; it stays 0 when no status line arrived.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
    if (!response.Ok()) {
        // Partial data is dropped on transport errors, while an HTTP error status with a
        // successful transfer keeps its body.
        response.body.clear();
    }
    TraceResult(request, response);
    return response;
}

SHttpResponse CHttpClient::Download(std::string_view url, const std::filesystem::path& target,
                                    std::stop_token stop, const HttpProgress& progress) const {
    // Each failure ends with a progress call whose total is 0 and whose second value is the bytes
    // received.
    auto fail = [&](SHttpResponse response, double received) {
        if (progress) {
            progress(0, received);
        }
        return response;
    };
    SHttpRequest head;
    head.method = "HEAD";
    head.url = std::string(url);
    // Uses Perform, so the URL check and request timeout apply; no progress is passed along.
    SHttpResponse headAnswer = Perform(head, stop);
    // Only exactly 200 goes on; for example, a 404 that arrived without transport error becomes
    // Transfer.
    if (!headAnswer.Ok() || headAnswer.status != 200) {
        if (headAnswer.Ok()) {
            headAnswer.error = EHttpError::Transfer;
        }
        return fail(headAnswer, 0);
    }

    SHttpRequest get;
    get.method = "GET";
    get.url = std::string(url);
    SHttpResponse response;
    CPosixFileWriter writer;
    STransfer transfer;
    transfer.body = &response.body;
    transfer.cap = m_options.maxDownloadBytes;
    transfer.writer = &writer;
    transfer.stop = std::move(stop);
    transfer.progress = &progress;
    CurlList headers;
    CurlHandle curl = Prepare(get, m_options, headers, transfer);
    std::filesystem::path temporary;
    // The temporary sits in the target's folder, so the final rename stays on one file system; a
    // bare file name uses ".".
    const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();
    transfer.fd = writer.CreateTemporary(folder, "." + target.filename().string(), temporary);
    if (!curl || transfer.fd < 0) {
        // When the handle is missing, the error is Transfer even if the file also failed to open.
        response.error = curl ? EHttpError::File : EHttpError::Transfer;
        return fail(response, 0);
    }
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, WriteFile);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
    // Lets curl refuse an announced length above the limit; WriteFile's cap still covers answers
    // that announce none.
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE,
                     static_cast<curl_off_t>(m_options.maxDownloadBytes));
    // The length comes from the answer itself; the HEAD only proved the file is there.
    curl_easy_setopt(
        curl.get(), CURLOPT_HEADERFUNCTION,
        +[](char* data, size_t size, size_t count, void* user) -> size_t {
            // The unary plus turns this captureless lambda into a plain function pointer, which
            // curl_easy_setopt's variadic call needs. It is called for every header line and
            // always accepts the line.
            auto& t = *static_cast<STransfer*>(user);
            std::string_view line(data, size * count);
            constexpr std::string_view kName = "content-length:";
            // The name is compared without regard to case, and strtod skips the leading space, so
            // "Content-Length: 5120\r\n" gives 5120.
            if (line.size() > kName.size()) {
                std::string lower(line.substr(0, kName.size()));
                std::transform(lower.begin(), lower.end(), lower.begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
                if (lower == kName) {
                    t.total = std::strtod(std::string(line.substr(kName.size())).c_str(), nullptr);
                }
            }
            return size * count;
        });
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &transfer);
    const CURLcode code = curl_easy_perform(curl.get());
    response.error = MapCurl(code, transfer);
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
    bool complete = response.Ok() && response.status == 200;
    // With 5120 announced and 4096 received, the transfer counts as failed.
    if (complete && transfer.total > 0 && transfer.received != transfer.total) {
        response.error = EHttpError::Transfer;  // ended before the announced length
        complete = false;
    }
    // A transfer without transport error but with a status other than 200 also becomes Transfer.
    if (response.Ok() && !complete) {
        response.error = EHttpError::Transfer;
    }
    // Closed whether or not the sync succeeded, so that no descriptor is left open.
    const bool synced = writer.Sync(transfer.fd);
    // closed is false if the sync failed, even when close itself succeeded.
    const bool closed = writer.Close(transfer.fd) && synced;
    // SyncDirectory makes the rename durable. On any failure the temporary is removed and the
    // existing target is left untouched.
    if (complete && closed && writer.Rename(temporary, target) && writer.SyncDirectory(folder)) {
        if (progress && transfer.total <= 0) {
            // A final call with total equal to received, since no length was announced.
            progress(transfer.received, transfer.received);  // no length announced
        }
        TraceResult(get, response);
        return response;
    }
    writer.Remove(temporary);
    if (response.Ok()) {
        // The transfer itself succeeded, so the failure lay in writing, renaming or syncing the
        // file.
        response.error = EHttpError::File;
    }
    TraceResult(get, response);
    return fail(response, transfer.received);
}

// The client and the request are copied into the thread, so the body named by POSTFIELDS lives as
// long as the transfer. done runs on the worker thread.
CHttpTask CHttpClient::Start(SHttpRequest request, HttpDone done, HttpProgress progress) const {
    return CHttpTask(
        std::jthread([client = *this, request = std::move(request), done = std::move(done),
                      progress = std::move(progress)](std::stop_token stop) {
            SetThreadName("http");
            SHttpResponse response = client.Perform(request, stop, progress);
            if (done) {
                done(std::move(response));
            }
        }));
}

CHttpTask CHttpClient::StartDownload(std::string url, std::filesystem::path target, HttpDone done,
                                     HttpProgress progress) const {
    return CHttpTask(std::jthread([client = *this, url = std::move(url), target = std::move(target),
                                   done = std::move(done),
                                   progress = std::move(progress)](std::stop_token stop) {
        SetThreadName("http-download");
        SHttpResponse response = client.Download(url, target, stop, progress);
        if (done) {
            done(std::move(response));
        }
    }));
}

// Keeps letters, digits and "-._~@*" and percent-encodes every other byte with upper-case hex, so
// "a b&c" gives "a%20b%26c".
std::string FormEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || c == '@' ||
            c == '*') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[u >> 4]);
            out.push_back(kHex[u & 15]);
        }
    }
    return out;
}

// '+' becomes a space and %XX takes hex digits in either case, so "a%2Fb+c" gives "a/b c". A
// malformed escape returns false and leaves out partly filled.
bool FormDecode(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            if (i + 2 >= text.size()) {
                return false;
            }
            const auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9') {
                    return h - '0';
                }
                h = static_cast<char>(std::tolower(static_cast<unsigned char>(h)));
                return h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
            };
            const int high = hex(text[i + 1]);
            const int low = hex(text[i + 2]);
            if (high < 0 || low < 0) {
                return false;
            }
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return true;
}

// Refuses control characters other than tab, and DEL; bytes of 0x80 and above are allowed.
bool IsSafeHeaderValue(std::string_view value) {
    return std::none_of(value.begin(), value.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
}

// Any host is allowed over https, but http only to a loopback host; other schemes and URLs that
// fail to parse are refused.
bool IsAllowedUrl(std::string_view url) {
    GlobalInit();
    CurlUrl handle(curl_url());
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
        return false;
    }
    char* scheme = nullptr;
    char* host = nullptr;
    bool allowed = false;
    if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(handle.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        const std::string_view s(scheme);
        allowed = s == "https" || (s == "http" && IsLoopbackHost(host));
    }
    // Both are freed on every path; either may still be null when its curl_url_get failed.
    curl_free(scheme);
    curl_free(host);
    return allowed;
}

}  // namespace orvex
