// HTTP and HTTPS GET on libcurl: one blocking request with the user agent "TOVRA2-clone/1.0",
// TLS verified against the system's certificate store, redirects followed (at most 10).
// The status is not examined: an error page comes back like any other body.
#include "io/http.h"

#include <curl/curl.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "core/series.h"

enum { MAX_URL_LENGTH = 2048, MAX_HOST_LENGTH = 255, MAX_PATH_LENGTH = 2047, MAX_REDIRECTS = 10 };

static bool Curl_Ready() {
    static int state = 0;  // 0 not tried, 1 ready, -1 failed
    if (state == 0) state = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? 1 : -1;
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
    CURLU *url = curl_url();
    if (!url) return nullptr;
    char *scheme = nullptr, *host = nullptr, *path = nullptr, *query = nullptr;
    bool ok = curl_url_set(url, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK &&
              curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
              curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
              curl_url_get(url, CURLUPART_PATH, &path, 0) == CURLUE_OK;
    if (ok) {
        curl_url_get(url, CURLUPART_QUERY, &query, 0);
        size_t path_len = strlen(path) + (query ? strlen(query) + 1 : 0);
        ok = (!strcmp(scheme, "http") || !strcmp(scheme, "https")) && *host &&
             strlen(host) <= MAX_HOST_LENGTH && path_len <= MAX_PATH_LENGTH;
    }
    curl_free(scheme);
    curl_free(host);
    curl_free(path);
    curl_free(query);
    if (!ok) {
        curl_url_cleanup(url);
        return nullptr;
    }
    return url;
}

void Http_Get(Value *out, const char *text) {
    Set_None(out);
    if (!Curl_Ready()) return;
    CURLU *url = Split_Url(std::string(text, strnlen(text, MAX_URL_LENGTH)));
    if (!url) return;
    CURL *easy = curl_easy_init();
    if (!easy) {
        curl_url_cleanup(url);
        return;
    }
    Body_Sink sink = {Make_Series(KIND_TEXT, 4096)};
    curl_easy_setopt(easy, CURLOPT_CURLU, url);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "TOVRA2-clone/1.0");
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, (long)MAX_REDIRECTS);
    // libcurl's own certificate bundle is the system store (/etc/ssl/certs)
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // a dead server gives up like the platform clients do: 60 s to connect, 30 s of silence
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 60L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Take_Body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &sink);
    CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    curl_url_cleanup(url);
    if (result != CURLE_OK || sink.body->length == 0) return;
    Set_Series(out, TYPE_STRING, sink.body, 0);
}
