// HTTP and HTTPS GET on libcurl: one blocking request with the user agent "TOVRA2-clone/1.0",
// TLS verified against the system's certificate store, redirects followed (at most 10), the
// whole transfer bounded by system/network/timeout. An error page comes back like any other
// body. Why the last read of a URL failed (or gave an error status) is kept in
// system/network/failure, and traced on standard error under T2_TRACE.
#include "io/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "core/context.h"
#include "core/series.h"

// A URL is sent whole or not at all; past this size it is refused rather than cut.
enum { MAX_URL_LENGTH = 1 << 20, MAX_HOST_LENGTH = 255, MAX_REDIRECTS = 10 };
// The whole of one read, when system/network/timeout holds no usable time.
static const long Default_Deadline_Ms = 3 * 60 * 1000;

// libcurl and the TLS stack behind it take longer to load than the whole interpreter takes
// to start, so the library is opened on the first request instead of at start-up.
#define CURL_FUNCTIONS(X) \
    X(curl_global_init) X(curl_url) X(curl_url_set) X(curl_url_get) X(curl_free) X(curl_url_cleanup) \
    X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_perform) X(curl_easy_cleanup) X(curl_easy_getinfo)

static struct {
#define CURL_FIELD(name) decltype(&::name) name;
    CURL_FUNCTIONS(CURL_FIELD)
#undef CURL_FIELD
} Api;

static bool Load_Curl() {
    void *lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libcurl.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
#define CURL_LOAD(name) \
    Api.name = reinterpret_cast<decltype(Api.name)>(dlsym(lib, #name)); \
    if (!Api.name) return false;
    CURL_FUNCTIONS(CURL_LOAD)
#undef CURL_LOAD
    return true;
}

static bool Curl_Ready() {
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state == 0) state = Load_Curl() && Api.curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? 1 : -1;
    return state == 1;
}

// The series lives on this frame's record, which the collector sees on the stack.
struct Body_Sink {
    Series *body;
};

// Returning less than was offered stops the transfer (the body would not fit one series).
static size_t Take_Body(char *bytes, size_t size, size_t n, void *user) {
    Body_Sink *sink = static_cast<Body_Sink *>(user);
    size_t len = size * n;
    if ((int64_t)sink->body->length + (int64_t)len > (int64_t)INT32_MAX - 2) return 0;
    try {
        Append_Bytes(sink->body, bytes, len);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return len;
}

// Splits the url the way a request needs it: an http or https scheme and a host of at most
// 255 characters. Null when it does not split.
static CURLU *Split_Url(const std::string &text) {
    CURLU *url = Api.curl_url();
    if (!url) return nullptr;
    char *scheme = nullptr, *host = nullptr;
    bool ok = Api.curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
              Api.curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
              Api.curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK;
    if (ok) {
        ok = (!strcmp(scheme, "http") || !strcmp(scheme, "https")) && *host && strlen(host) <= MAX_HOST_LENGTH;
    }
    Api.curl_free(scheme);
    Api.curl_free(host);
    if (!ok) {
        Api.curl_url_cleanup(url);
        return nullptr;
    }
    return url;
}

// --- what went wrong, for scripts --------------------------------------------------------

static Context *Network_Object() {
    Value *sys = Root_Context ? Find_Word(Root_Context, "system") : nullptr;
    if (!sys || sys->type != TYPE_OBJECT) return nullptr;
    Value *net = Find_Word(sys->context, "network");
    return net && net->type == TYPE_OBJECT ? net->context : nullptr;
}

// system/network/failure: none after a read that worked, else [reason "detail"].
static void Record_Failure(const char *url, const char *reason, const std::string &detail) {
    if (reason && getenv("T2_TRACE")) fprintf(stderr, "** read %.200s: %s (%s)\n", url, reason, detail.c_str());
    Context *net = Network_Object();
    if (!net) return;
    Value failure;
    Set_None(&failure);
    if (reason) {
        Set_Block(&failure);
        Value word, text;
        Set_Word(&word, TYPE_WORD, reason);
        Append_Value(failure.series, &word);
        Set_String_Len(&text, detail.data(), detail.size());
        Append_Value(failure.series, &text);
    }
    Set_Or_Add(net, "failure", &failure);
}

// system/network/timeout: a time!, or a number of seconds; anything else means the default.
static long Deadline_Ms() {
    Context *net = Network_Object();
    Value *v = net ? Find_Word(net, "timeout") : nullptr;
    double seconds = -1;
    if (v && v->type == TYPE_TIME) seconds = (double)v->seconds + v->nanos / 1e9;
    else if (v && v->type == TYPE_INTEGER) seconds = (double)v->integer;
    else if (v && v->type == TYPE_DECIMAL) seconds = v->decimal;
    if (!(seconds > 0)) return Default_Deadline_Ms;
    if (seconds > 30 * 86400.0) seconds = 30 * 86400.0;
    long ms = (long)(seconds * 1000);
    return ms > 0 ? ms : 1;
}

// The reason of a failed transfer, in a word a script can test.
static const char *Reason_Of(CURLcode code) {
    switch (code) {
    case CURLE_COULDNT_CONNECT: return "refused";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return "no-host";
    case CURLE_OPERATION_TIMEDOUT: return "timeout";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return "certificate";
    case CURLE_SSL_CONNECT_ERROR: return "tls";
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_BAD_CONTENT_ENCODING: return "cut-short";
    case CURLE_GOT_NOTHING: return "no-answer";
    case CURLE_TOO_MANY_REDIRECTS: return "redirects";
    case CURLE_WRITE_ERROR: return "too-large";
    default: return "failed";
    }
}

void Http_Get(Value *out, const char *text) {
    Set_None(out);
    if (!Curl_Ready()) return Record_Failure(text, "failed", "the HTTP client (libcurl) cannot be loaded");
    size_t length = strlen(text);
    if (length > MAX_URL_LENGTH) return Record_Failure(text, "bad-url", "the URL is too long to send");
    CURLU *url = Split_Url(std::string(text, length));
    if (!url) return Record_Failure(text, "bad-url", "not an http or https URL with a host");
    CURL *easy = Api.curl_easy_init();
    if (!easy) {
        Api.curl_url_cleanup(url);
        return Record_Failure(text, "failed", "the HTTP client cannot start");
    }
    char message[CURL_ERROR_SIZE] = "";
    Body_Sink sink = {Make_Series(KIND_TEXT, 4096)};
    Api.curl_easy_setopt(easy, CURLOPT_CURLU, url);
    Api.curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    Api.curl_easy_setopt(easy, CURLOPT_USERAGENT, "TOVRA2-clone/1.0");
    Api.curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    Api.curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Api.curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    Api.curl_easy_setopt(easy, CURLOPT_MAXREDIRS, (long)MAX_REDIRECTS);
    // libcurl's own certificate bundle is the system store (/etc/ssl/certs)
    Api.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    Api.curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    Api.curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    Api.curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, message);
    // a dead server gives up like the platform clients do: 60 s to connect, 30 s of silence;
    // a server that drips its answer meets the deadline of the whole read
    Api.curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 60L);
    Api.curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Api.curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 30L);
    Api.curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, Deadline_Ms());
    Api.curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Take_Body);
    Api.curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    CURLcode result = Api.curl_easy_perform(easy);
    long status = 0;
    Api.curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    Api.curl_easy_cleanup(easy);
    Api.curl_url_cleanup(url);
    if (result != CURLE_OK) {
        if (result == CURLE_WRITE_ERROR) snprintf(message, sizeof message, "the answer is larger than memory allows");
        return Record_Failure(text, Reason_Of(result), message[0] ? message : "the transfer failed");
    }
    if (status >= 400) {
        // the page still comes back, as the server sent it; the status says it is an error page
        Record_Failure(text, "status", std::to_string(status));
    } else if (sink.body->length == 0) {
        return Record_Failure(text, "empty", "the answer has no body");
    } else {
        Record_Failure(text, nullptr, "");
    }
    if (sink.body->length == 0) return;
    Set_Series(out, TYPE_STRING, sink.body, 0);
}
