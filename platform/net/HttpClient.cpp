/*
 * Runs one HTTP request to its end on the calling thread and turns the outcome into an HttpReply.
 * perform checks the request, sets up a curl easy handle and drives it through a multi handle,
 * while the callbacks share one Transfer on its stack: they fill the reply, write the download and
 * set flags before they stop curl. After the loop those flags, not curl's result alone, decide the
 * error, and a download is then moved into place or removed. The convenience calls only build a
 * request for perform. The extra authority file and the redirect rule are process-wide, each
 * behind its own mutex.
 */
#include "platform/net/HttpClient.h"

#include "platform/foundation/File.h"
#include "platform/foundation/UserFolder.h"
#include "platform/net/CurlLibrary.h"
#include "platform/net/UrlEscape.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <random>

namespace murrex::platform {

// The first match wins when a name occurs more than once. A header present without a value gives
// an empty string, not nullopt.
std::optional<std::string> HttpReply::header(std::string_view name) const
{
    auto equalsIgnoringCase = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
            // The cast keeps a byte above 127 from reaching tolower as a negative number, which is
            // undefined.
            return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
        });
    };
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

namespace {

// The whole-request deadline, in idle time-outs, of an ordinary request and
// of one that carries a file up or down.
constexpr int kDeadlineFactor = 3;
// With the client's default time-out of 20 seconds, an ordinary request gets 60 seconds in all and
// one with a file 600.
constexpr int kFileDeadlineFactor = 30;

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

}

void HttpReply::addHeaderLine(std::string_view line)
{
    // A status line begins a new response, so the headers of a redirect or an interim reply before
    // it are dropped and only those of the last response remain.
    if (line.starts_with("HTTP/")) {
        headers.clear();
        return;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return;
    auto name = trim(line.substr(0, colon));
    if (!name.empty())
        headers.emplace_back(std::string(name), std::string(trim(line.substr(colon + 1))));
}

namespace {

using SteadyClock = std::chrono::steady_clock;

// The calls of the loaded library: only reached once perform found it.
const CurlLibrary& curl() { return *curlLibrary(); }

bool hasWebScheme(const std::string& url)
{
    auto startsWith = [&](std::string_view prefix) {
        if (url.size() < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        }
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

// The method becomes a word of the request line, so a space or a line break in it must not pass;
// an empty one is refused too.
bool isToken(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
    });
}

// A header line can never carry a line break into the request.
std::string oneLine(std::string_view text)
{
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n' && c != '\0')
            out += c;
    }
    return out;
}

// The temporary file lies in the target's own folder so that the final rename does not have to
// cross file systems. For "a/b.zip" the name is "a/.b.zip.part-" and 16 hex digits, which with the
// closing null fill the 17 characters of suffix.
std::filesystem::path temporaryPathBeside(const std::filesystem::path& path)
{
    std::random_device device;
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%08x%08x", device(), device());
    return path.parent_path() / ("." + path.filename().string() + ".part-" + suffix);
}

// What perform and the curl callbacks share for one request. curl holds its address and it refers
// to the request and the reply, so it must stay in place while the transfer runs. The flags record
// why a callback stopped the transfer, since curl itself reports only that one did.
struct Transfer {
    const HttpRequest& request;
    HttpReply& reply;
    // The request's token, else its thread's (HttpCancelScope).
    HttpCancelToken* cancel { nullptr };
    CURL* easy { nullptr };
    // The idle time-out counts from here; starting at the present gives the first connect its full
    // share.
    SteadyClock::time_point lastActivity { SteadyClock::now() };
    HttpProgress lastProgress;
    // Lets the first progress report go out even when all four counts are still zero.
    bool progressReported { false };
    bool userAborted { false };
    bool tooLarge { false };
    bool fileError { false };
    bool redirectRefused { false };
    // Asked before each redirection is followed (the request's own rule,
    // else the process's); unset: any address.
    std::function<bool(const std::string&)> redirectAllowed;
    // The status of the response whose headers are arriving.
    int headerStatus { 0 };
    // Counted apart from reply.body, which receives nothing while the body goes to the file.
    uint64_t fileBytes { 0 };
    std::FILE* file { nullptr };
    std::filesystem::path temporaryPath;
    std::optional<MultipartBody::Reader> reader;

    void touch() { lastActivity = SteadyClock::now(); }

    int status() const
    {
        long code = 0;
        curl().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
        return static_cast<int>(code);
    }

    bool openFile()
    {
        temporaryPath = temporaryPathBeside(request.downloadPath);
        // The x makes fopen fail when the name exists, so a file already there is not overwritten.
        file = std::fopen(temporaryPath.c_str(), "wbx");
        if (!file)
            fileError = true;
        return file != nullptr;
    }
};

// "HTTP/1.1 302 Found" -> 302; 0 when the line says no status.
int statusOfLine(std::string_view line)
{
    size_t space = line.find(' ');
    if (space == std::string_view::npos)
        return 0;
    int status = 0;
    // Reads at most three digits after the first space: "HTTP/2 200" builds 2, 20, 200. The reason
    // text after them is not looked at.
    for (size_t i = space + 1; i < line.size() && i < space + 4; ++i) {
        if (line[i] < '0' || line[i] > '9')
            return 0;
        status = status * 10 + (line[i] - '0');
    }
    return status;
}

// Where a Location header leads from the address being fetched; empty when
// it cannot be read.
std::string redirectTarget(CURL* easy, std::string_view location)
{
    char* current = nullptr;
    curl().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &current);
    std::string target;
    CURLU* handle = curl().url();
    if (handle && current && curl().url_set(handle, CURLUPART_URL, current, 0) == CURLUE_OK
        && curl().url_set(handle, CURLUPART_URL, std::string(location).c_str(), 0) == CURLUE_OK) {
        char* whole = nullptr;
        if (curl().url_get(handle, CURLUPART_URL, &whole, 0) == CURLUE_OK && whole)
            target = whole;
        // curl allocated this text, so it goes back through curl's own free once copied; null is
        // accepted.
        curl().free(whole);
    }
    curl().url_cleanup(handle);
    return target;
}

// The colon is part of the match, so a longer name that merely begins with "location" does not
// pass. The nine characters matched are the nine that onHeader cuts off.
bool isLocationLine(std::string_view line)
{
    constexpr std::string_view name = "location:";
    return line.size() >= name.size() && std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
        return a == std::tolower(static_cast<unsigned char>(b));
    });
}

// curl calls this with one complete header line at a time, status lines included. Returning
// another count than the one given makes curl end the transfer, which is how a refused redirection
// is stopped.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t total = size * count;
    t->touch();
    std::string_view line(data, total);
    t->reply.addHeaderLine(line);
    if (line.starts_with("HTTP/")) {
        t->headerStatus = statusOfLine(line);
        return total;
    }
    // A redirection the request does not allow ends the transfer before
    // anything goes to where it points.
    bool redirection = t->headerStatus >= 300 && t->headerStatus < 400 && t->headerStatus != 304;
    // Without a rule the hop is left to curl and the scheme limits set in perform. A 304 answers a
    // conditional request and leads nowhere, so it is not judged.
    if (redirection && t->request.followRedirects && t->redirectAllowed && isLocationLine(line)) {
        std::string target = redirectTarget(t->easy, trim(line.substr(9)));
        // An address that cannot be resolved is refused like a forbidden one, because the rule had
        // nothing to judge.
        if (target.empty() || !t->redirectAllowed(target)) {
            t->redirectRefused = true;
            return 0;
        }
    }
    return total;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t total = size * count;
    t->touch();
    int status = t->status();
    // Only a 2xx body goes to the download file. Any other, such as an error page, lands in
    // reply.body, where the caller can read it.
    if (!t->request.downloadPath.empty() && status >= 200 && status < 300) {
        // The size cap holds for a body on its way to a file too.
        if (t->fileBytes + total > t->request.maxBodyBytes) {
            t->tooLarge = true;
            return 0;
        }
        // Opened with the first piece of the body; finishDownload opens it when no piece came.
        if (!t->file && !t->openFile())
            return 0;
        t->fileBytes += total;
        if (std::fwrite(data, 1, total, t->file) != total) {
            t->fileError = true;
            return 0;
        }
        return total;
    }
    // Checked before the append, so the body never grows past the cap: with a cap of 10 and 8
    // bytes held, a piece of 3 ends the transfer and the 8 stay.
    if (t->reply.body.size() + total > t->request.maxBodyBytes) {
        t->tooLarge = true;
        return 0;
    }
    t->reply.body.append(data, total);
    if (t->request.onBodyData)
        t->request.onBodyData(std::string_view(data, total));
    return total;
}

size_t onUploadRead(char* buffer, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    t->touch();
    size_t n = t->reader->read(buffer, size * count);
    // Returning 0 would tell curl that the body is complete, so a failed read needs the abort code
    // to be told apart from the end.
    if (t->reader->failed()) {
        t->fileError = true;
        return CURL_READFUNC_ABORT;
    }
    return n;
}

int onProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded)
{
    auto* t = static_cast<Transfer*>(user);
    // A non-zero return aborts the transfer. This catches a cancel while curl is busy inside
    // multi_perform, where the loop in perform cannot look at the token.
    if (t->cancel && t->cancel->isCancelled())
        return 1;
    HttpProgress progress { static_cast<uint64_t>(uploaded), static_cast<uint64_t>(uploadTotal),
        static_cast<uint64_t>(downloaded), static_cast<uint64_t>(downloadTotal) };
    bool changed = progress.uploaded != t->lastProgress.uploaded || progress.uploadTotal != t->lastProgress.uploadTotal
        || progress.downloaded != t->lastProgress.downloaded || progress.downloadTotal != t->lastProgress.downloadTotal;
    // curl also calls this when nothing has moved. Only a changed count, or the first call, may
    // count as activity: touching on each call would keep a stalled transfer from ever reaching
    // the idle time-out.
    if (!changed && t->progressReported)
        return 0;
    t->touch();
    t->lastProgress = progress;
    t->progressReported = true;
    // A progress callback that returns false ends the request, which perform then reports as
    // Cancelled.
    if (t->request.progress && !t->request.progress(progress)) {
        t->userAborted = true;
        return 1;
    }
    return 0;
}

// perform asks this only after its own flags. A header or body piece refused by a callback arrives
// as CURLE_WRITE_ERROR, which has no case here because the flags name the cause first.
HttpError errorKind(CURLcode code)
{
    switch (code) {
    case CURLE_OK: return HttpError::None;
    case CURLE_OPERATION_TIMEDOUT: return HttpError::TimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return HttpError::Resolve;
    case CURLE_COULDNT_CONNECT: return HttpError::Connect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return HttpError::Tls;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return HttpError::BadRequest;
    case CURLE_ABORTED_BY_CALLBACK: return HttpError::Cancelled;
    default: return HttpError::Other;
    }
}

// Must run after perform has set the status and the error, since they decide whether the temporary
// file is kept or removed.
void finishDownload(Transfer& t)
{
    HttpReply& reply = t.reply;
    if (reply.ok() && !t.file)
        t.openFile(); // an empty body is still a complete (empty) file
    if (t.file) {
        // The content is forced to disk before the rename, so that a crash does not leave the
        // final name on data that was not stored. fflush goes first because fsync sees only what
        // has left stdio's buffer.
        bool written = std::fflush(t.file) == 0 && ::fsync(fileno(t.file)) == 0;
        // fclose stands first in the expression so that the file is closed even when an earlier
        // step failed.
        written = std::fclose(t.file) == 0 && written;
        t.file = nullptr;
        if (reply.ok() && !written) {
            reply.error = HttpError::File;
            reply.errorText = "cannot write " + t.temporaryPath.string();
        }
    }
    if (reply.ok()) {
        std::error_code ec;
        // The rename replaces a file already at the target in one step: a reader finds either the
        // old file or the whole new one.
        std::filesystem::rename(t.temporaryPath, t.request.downloadPath, ec);
        if (!ec) {
            reply.filePath = t.request.downloadPath;
            return;
        }
        reply.error = HttpError::File;
        reply.errorText = "cannot move the download into place: " + ec.message();
    }
    if (!t.temporaryPath.empty()) {
        // The code is taken only to keep remove from throwing; a leftover that cannot be removed
        // does not change the reply.
        std::error_code ec;
        std::filesystem::remove(t.temporaryPath, ec);
    }
    if (t.fileError && reply.error == HttpError::None) {
        reply.error = HttpError::File;
        reply.errorText = "cannot write the download beside " + t.request.downloadPath.string();
    }
}

}

namespace {

std::mutex g_caMutex;
std::filesystem::path g_extraCaFile;
// Empty until the combined file has been written for the present extra file.
std::filesystem::path g_caBundle;

// The system's authorities followed by the extra file, written once per
// extra file and run into the data folder: the extra file's own folder
// belongs to whoever made the authority, not to us. Each run writes it
// afresh, so it is written without a sync.
std::filesystem::path caBundleWith(const std::filesystem::path& extra)
{
    std::filesystem::path combined = dataRootDir() / "Library" / "trusted-authorities.pem";
    std::lock_guard lock(g_caMutex);
    // A bundle written earlier in this run is used again, unless the data folder now gives a
    // different path.
    if (!g_caBundle.empty() && g_caBundle == combined)
        return g_caBundle;
    std::string bundle;
    // The first of these that can be read is used alone. With neither, the bundle holds just the
    // extra file's authorities.
    for (const char* system : { "/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt" }) {
        if (auto text = readFile(system)) {
            bundle = std::move(*text);
            // Keeps the extra file's first line from joining a last line that has no line end.
            bundle += '\n';
            break;
        }
    }
    auto own = readFile(extra);
    if (!own)
        return extra;
    bundle += *own;
    std::error_code ec;
    std::filesystem::create_directories(combined.parent_path(), ec);
    // On failure g_caBundle is not set, so the next call tries to write the bundle again.
    if (!writeCacheFileAtomically(combined, bundle, 0600))
        return extra;
    g_caBundle = combined;
    return g_caBundle;
}

}

namespace {

std::mutex g_redirectMutex;
HttpClient::RedirectRule g_redirectRule;

}

void HttpClient::setRedirectRule(RedirectRule rule)
{
    std::lock_guard lock(g_redirectMutex);
    g_redirectRule = std::move(rule);
}

bool HttpClient::hasRedirectRule()
{
    std::lock_guard lock(g_redirectMutex);
    return bool(g_redirectRule);
}

void HttpClient::setExtraCaFile(const std::filesystem::path& file)
{
    std::lock_guard lock(g_caMutex);
    g_extraCaFile = file;
    // The combined path is the same for each extra file, so without this the bundle made from the
    // previous one would still be handed out.
    g_caBundle.clear();
}

std::filesystem::path HttpClient::trustedCaBundle()
{
    // extraCaFile lets go of g_caMutex before caBundleWith takes it. The mutex is not recursive,
    // so it must not be held across that call.
    std::filesystem::path extra = extraCaFile();
    // libcurl trusts one bundle file: the private authority joins the
    // system's bundle in a file of its own, so public hosts keep working.
    return extra.empty() ? extra : caBundleWith(extra);
}

std::filesystem::path HttpClient::extraCaFile()
{
    std::lock_guard lock(g_caMutex);
    return g_extraCaFile;
}

HttpReply HttpClient::perform(const HttpRequest& request) const
{
    HttpReply reply;
    // Must come before any use of curl(), which dereferences this pointer unchecked.
    if (!curlLibrary()) {
        reply.error = HttpError::Other;
        reply.errorText = "the HTTP library (libcurl) could not be loaded";
        return reply;
    }
    if (!hasWebScheme(request.url) || !isToken(request.method)) {
        reply.error = HttpError::BadRequest;
        reply.errorText = "only http and https requests are sent";
        return reply;
    }
    // The first address is judged here, because onHeader asks only about the later ones. The
    // process-wide rule is not asked about it.
    if (request.allowAddress && !request.allowAddress(request.url)) {
        reply.error = HttpError::BadRequest;
        reply.errorText = "not an address this request may fetch";
        return reply;
    }
    // A plain pointer is enough, as the request or this thread's scope holds the token during the
    // call.
    HttpCancelToken* cancel = request.cancel ? request.cancel.get() : HttpCancelScope::current().get();
    if (cancel && cancel->isCancelled()) {
        reply.error = HttpError::Cancelled;
        reply.errorText = "cancelled";
        return reply;
    }

    Transfer t { request, reply, cancel };
    if (request.allowAddress) {
        t.redirectAllowed = request.allowAddress;
    } else {
        // The rule is copied under the lock and called without it, so a slow rule holds up no
        // other request. It gets the first address at each hop: a chain from A to B to C asks
        // about A and B, then about A and C.
        std::lock_guard lock(g_redirectMutex);
        if (g_redirectRule)
            t.redirectAllowed = [rule = g_redirectRule, requested = request.url](const std::string& target) { return rule(requested, target); };
    }
    t.easy = curl().easy_init();
    if (!t.easy) {
        reply.error = HttpError::Other;
        reply.errorText = "cannot start a transfer";
        return reply;
    }
    CURL* easy = t.easy;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Duration timeout = request.timeout.value_or(m_timeout);
    // Zero or less means the client's own time-out, not an unlimited wait.
    if (timeout <= Duration::zero())
        timeout = m_timeout;
    // A server that drips its reply resets the idle time-out with every
    // byte; the deadline ends the request whatever it does.
    bool carriesFile = request.multipart || !request.downloadPath.empty();
    Duration deadline = request.deadline.value_or(timeout * (carriesFile ? kFileDeadlineFactor : kDeadlineFactor));
    // Zero or less does not lift the deadline either.
    if (deadline <= Duration::zero())
        deadline = timeout * kDeadlineFactor;
    const SteadyClock::time_point started = SteadyClock::now();

    curl().easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A scheme limit that curl applies to each hop, besides the rule asked in onHeader.
    curl().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, request.redirectsToHttpsOnly ? "https" : "http,https");
    curl().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl().easy_setopt(easy, CURLOPT_MAXREDIRS, 8L);
    // Keeps curl from using signals for its time-outs, which would not work soundly with transfers
    // on many threads.
    curl().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host; the option above checks only who
    // signed it.
    curl().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    std::filesystem::path caFile = trustedCaBundle();
    if (!caFile.empty())
        curl().easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str());
    // curl writes into this buffer and keeps no copy, so it has to outlive the transfer.
    curl().easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    // Limits the connect inside curl. One that runs out comes back as CURLE_OPERATION_TIMEDOUT and
    // is reported like a time-out of the loop below.
    curl().easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count()));
    std::string userAgent = oneLine(request.userAgent.empty() ? m_userAgent : request.userAgent);
    curl().easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str());
    curl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeader);
    curl().easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl().easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl().easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl().easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl().easy_setopt(easy, CURLOPT_XFERINFODATA, &t);

    curl_slist* headers = nullptr;
    auto addHeader = [&](std::string_view name, std::string_view value) {
        std::string line = oneLine(name) + ": " + oneLine(value);
        headers = curl().slist_append(headers, line.c_str());
    };
    for (const auto& [name, value] : request.headers)
        addHeader(name, value);
    if (!request.ifModifiedSince.empty())
        addHeader("If-Modified-Since", request.ifModifiedSince);
    if (!request.ifNoneMatch.empty())
        addHeader("If-None-Match", request.ifNoneMatch);
    // Servers of every kind answer at once; waiting for "100 Continue" only
    // costs a second with those that never send it.
    headers = curl().slist_append(headers, "Expect:");

    if (request.multipart) {
        addHeader("Content-Type", request.multipart->contentType());
        t.reader.emplace(*request.multipart);
        // POST without POSTFIELDS makes curl fetch the body through onUploadRead, piece by piece,
        // so the files need not be in memory at once. CUSTOMREQUEST then changes only the method's
        // name, not how the body is sent.
        curl().easy_setopt(easy, CURLOPT_POST, 1L);
        curl().easy_setopt(easy, CURLOPT_READFUNCTION, onUploadRead);
        curl().easy_setopt(easy, CURLOPT_READDATA, &t);
        curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.multipart->contentLength()));
        if (request.method != "POST")
            curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    } else if (request.method == "GET") {
        curl().easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        // Tells curl to expect no body. Naming HEAD through CUSTOMREQUEST would leave it waiting
        // for one.
        curl().easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl().easy_setopt(easy, CURLOPT_POST, 1L);
        curl().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        // curl keeps the pointer, not a copy, so request.body must not change until the transfer
        // ends. The explicit size lets it contain zero bytes.
        curl().easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
        if (request.method != "POST")
            curl().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    curl().easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    // The transfer runs on a private multi handle so that a cancel can wake
    // it at once and the idle time-out is measured by us, to the millisecond.
    CURLM* multi = curl().multi_init();
    curl().multi_add_handle(multi, easy);
    // A cancel that came before this wakes nobody here, but the loop reads the token before it
    // waits. A wake-up sent between that check and multi_poll is remembered by curl and ends the
    // poll at once.
    if (cancel)
        cancel->attach(multi);
    CURLcode result = CURLE_OK;
    bool timedOut = false;
    bool cancelled = false;
    for (;;) {
        int running = 0;
        if (curl().multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        bool done = false;
        int left = 0;
        // The multi handle carries a single easy handle, so a DONE message can only be about this
        // transfer. Results are read before the time limits are tested, so a finished transfer is
        // not taken for a late one.
        while (CURLMsg* message = curl().multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE) {
                result = message->data.result;
                done = true;
            }
        }
        if (done || running == 0)
            break;
        if (cancel && cancel->isCancelled()) {
            cancelled = true;
            break;
        }
        auto now = SteadyClock::now();
        auto idle = now - t.lastActivity;
        auto remaining = deadline - (now - started);
        // With a time-out of 20 seconds and a deadline of 60, a server silent since second 5 is
        // given up at second 25, while one that sends a byte every second is stopped at 60.
        if (idle >= timeout || remaining <= Duration::zero()) {
            timedOut = true;
            break;
        }
        // Waits until the nearer limit, rounded up: 12.3 ms left becomes 13, so the limit has
        // passed on waking. Longer waits are cut into pieces of 200 ms.
        auto waitMs = std::chrono::ceil<std::chrono::milliseconds>(std::min<Duration>(timeout - idle, remaining)).count();
        curl().multi_poll(multi, nullptr, 0, static_cast<int>(std::clamp<int64_t>(waitMs, 1, 200)), nullptr);
    }
    // Must precede multi_cleanup, or a cancel from another thread could wake a freed handle.
    // detach takes the token's lock, so a wake-up under way finishes first.
    if (cancel)
        cancel->detach(multi);

    // Both are read while the easy handle lives, as the address text belongs to it. With no
    // response the status is 0 and reply.url is left alone.
    reply.status = t.status();
    if (char* effective = nullptr; reply.status > 0 && curl().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        reply.url = effective;
    // The order sets which cause wins. A callback that stopped curl also leaves an error in
    // result, so the flags are asked before errorKind. A token cancelled at the last moment gives
    // Cancelled even when the reply is complete.
    if (timedOut || result == CURLE_OPERATION_TIMEDOUT) {
        reply.error = HttpError::TimedOut;
        reply.errorText = "timed out";
    } else if (cancelled || (cancel && cancel->isCancelled()) || t.userAborted) {
        reply.error = HttpError::Cancelled;
        reply.errorText = "cancelled";
    } else if (t.redirectRefused) {
        reply.error = HttpError::BadRequest;
        reply.errorText = "redirected to an address that is not allowed";
    } else if (t.tooLarge) {
        reply.error = HttpError::TooLarge;
        reply.errorText = "reply larger than " + std::to_string(request.maxBodyBytes) + " bytes";
    } else if (t.fileError) {
        reply.error = HttpError::File;
        reply.errorText = request.multipart ? "a file of the upload could not be read" : "cannot write the download";
    } else if (result != CURLE_OK) {
        reply.error = errorKind(result);
        // curl does not fill the buffer for every failure; the general text for the code stands
        // in.
        reply.errorText = errorBuffer[0] ? errorBuffer : curl().easy_strerror(result);
    }
    // Called after a failure too, to close and remove the temporary file.
    if (!request.downloadPath.empty())
        finishDownload(t);

    // The easy handle leaves the multi handle before either is freed. The header list goes after
    // the easy handle, which refers to it without a copy.
    curl().multi_remove_handle(multi, easy);
    curl().easy_cleanup(easy);
    curl().multi_cleanup(multi);
    curl().slist_free_all(headers);
    return reply;
}

HttpReply HttpClient::get(const std::string& url) const
{
    HttpRequest request;
    request.url = url;
    return perform(request);
}

HttpReply HttpClient::getIfModified(const std::string& url, const std::string& lastModified, const std::string& etag) const
{
    HttpRequest request;
    request.url = url;
    // Empty values add no header, so with both empty this is a plain get.
    request.ifModifiedSince = lastModified;
    request.ifNoneMatch = etag;
    return perform(request);
}

HttpReply HttpClient::postForm(const std::string& url, const FormFields& fields) const
{
    return postFormBody(url, buildQuery(fields));
}

HttpReply HttpClient::postFormBody(const std::string& url, std::string body) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = std::move(body);
    return perform(request);
}

HttpReply HttpClient::upload(const std::string& url, MultipartBody body, HttpProgressCallback progress) const
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    // With multipart set, perform ignores request.body and takes the Content-Type from the
    // multipart body.
    request.multipart = std::move(body);
    request.progress = std::move(progress);
    return perform(request);
}

HttpReply HttpClient::download(const std::string& url, const std::filesystem::path& path, HttpProgressCallback progress) const
{
    HttpRequest request;
    request.url = url;
    // A failed download leaves an earlier file at this path as it was, because only the final
    // rename touches it.
    request.downloadPath = path;
    request.progress = std::move(progress);
    return perform(request);
}

}
