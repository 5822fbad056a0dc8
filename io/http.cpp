// HTTP and HTTPS GET on libcurl: one blocking request with the user agent "TOVRA2-clone/1.0",
// TLS verified against the system's certificate store, redirects followed (at most 10).
// The status is not examined: an error page comes back like any other body.
#include "io/http.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "core/series.h"

enum { MAX_URL_LENGTH = 2048, MAX_HOST_LENGTH = 255, MAX_PATH_LENGTH = 2047, MAX_REDIRECTS = 10 };

// libcurl and the TLS stack behind it take longer to load than the whole interpreter takes
// to start, so the library is opened on the first request instead of at start-up.
#define CURL_FUNCTIONS(X) \
    X(curl_global_init) X(curl_url) X(curl_url_set) X(curl_url_get) X(curl_free) X(curl_url_cleanup) \
    X(curl_easy_init) X(curl_easy_setopt) X(curl_easy_perform) X(curl_easy_cleanup)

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

// Splits the url the way a request needs it: an http or https scheme, a host of at most
// 255 characters and a path with query of at most 2047. Null when it does not split.
static CURLU *Split_Url(const std::string &text) {
    CURLU *url = Api.curl_url();
    if (!url) return nullptr;
    char *scheme = nullptr, *host = nullptr, *path = nullptr, *query = nullptr;
    bool ok = Api.curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
              Api.curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
              Api.curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
              Api.curl_url_get(url, CURLUPART_PATH, &path, 0) == CURLUE_OK;
    if (ok) {
        Api.curl_url_get(url, CURLUPART_QUERY, &query, 0);
        size_t path_len = strlen(path) + (query ? strlen(query) + 1 : 0);
        ok = (!strcmp(scheme, "http") || !strcmp(scheme, "https")) && *host &&
             strlen(host) <= MAX_HOST_LENGTH && path_len <= MAX_PATH_LENGTH;
    }
    Api.curl_free(scheme);
    Api.curl_free(host);
    Api.curl_free(path);
    Api.curl_free(query);
    if (!ok) {
        Api.curl_url_cleanup(url);
        return nullptr;
    }
    return url;
}

void Http_Get(Value *out, const char *text) {
    Set_None(out);
    if (!Curl_Ready()) return;
    CURLU *url = Split_Url(std::string(text, strnlen(text, MAX_URL_LENGTH)));
    if (!url) return;
    CURL *easy = Api.curl_easy_init();
    if (!easy) {
        Api.curl_url_cleanup(url);
        return;
    }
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
    // a dead server gives up like the platform clients do: 60 s to connect, 30 s of silence
    Api.curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 60L);
    Api.curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    Api.curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 30L);
    Api.curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Take_Body);
    Api.curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    CURLcode result = Api.curl_easy_perform(easy);
    Api.curl_easy_cleanup(easy);
    Api.curl_url_cleanup(url);
    if (result != CURLE_OK || sink.body->length == 0) return;
    Set_Series(out, TYPE_STRING, sink.body, 0);
}
