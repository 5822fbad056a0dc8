// The screen's size at start-up. Opening a display through Xlib costs several round trips
// (extension queries and the like), which a loaded server can stretch to tens of milliseconds
// for every script started; the size is in the server's reply to the connection set-up, so
// this room speaks just that one exchange of the X protocol over the local socket, with the
// MIT-MAGIC-COOKIE-1 credentials of the user's authority file when there are any.
#include "view/screen.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// The display and screen numbers of a local display name (":0", ":1.0", "unix:2"); false for
// a display on another host.
static bool Parse_Display(const char *name, int *display, int *screen) {
    const char *colon = strrchr(name, ':');
    if (!colon) return false;
    std::string host(name, colon - name);
    if (!host.empty() && host != "unix") return false;
    char *end;
    long d = strtol(colon + 1, &end, 10);
    if (end == colon + 1 || d < 0 || d > 65535) return false;
    long s = 0;
    if (*end == '.') s = strtol(end + 1, &end, 10);
    *display = (int)d;
    *screen = s < 0 || s > 255 ? 0 : (int)s;
    return true;
}

static int Connect_Local(int display) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "/tmp/.X11-unix/X%d", display);
    if (connect(fd, (sockaddr *)&addr, sizeof addr) == 0) return fd;
    // the same path in the abstract namespace, which servers also listen on
    memset(addr.sun_path, 0, sizeof addr.sun_path);
    int n = snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "/tmp/.X11-unix/X%d", display);
    if (connect(fd, (sockaddr *)&addr, (socklen_t)(offsetof(sockaddr_un, sun_path) + 1 + n)) == 0) return fd;
    close(fd);
    return -1;
}

// One counted field of an authority file entry (a big-endian length, then the bytes).
static bool Read_Counted(FILE *f, std::string *out) {
    int hi = fgetc(f), lo = fgetc(f);
    if (hi == EOF || lo == EOF) return false;
    size_t len = (size_t)hi << 8 | (size_t)lo;
    out->resize(len);
    return len == 0 || fread(&(*out)[0], 1, len, f) == len;
}

// The cookie the authority file holds for this host's display, if any.
static bool Find_Cookie(int display, std::string *cookie) {
    const char *path = getenv("XAUTHORITY");
    std::string fallback;
    if (!path || !*path) {
        const char *home = getenv("HOME");
        if (!home) return false;
        fallback = std::string(home) + "/.Xauthority";
        path = fallback.c_str();
    }
    FILE *f = fopen(path, "rb");
    if (!f) return false;
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::string number = std::to_string(display);
    bool found = false;
    for (;;) {
        int hi = fgetc(f), lo = fgetc(f);
        if (hi == EOF || lo == EOF) break;
        int family = hi << 8 | lo;
        std::string address, num, name, data;
        if (!Read_Counted(f, &address) || !Read_Counted(f, &num) || !Read_Counted(f, &name) ||
            !Read_Counted(f, &data))
            break;
        bool this_host = family == 65535 || (family == 256 && address == host);
        if (this_host && (num.empty() || num == number) && name == "MIT-MAGIC-COOKIE-1") {
            *cookie = data;
            found = true;
            break;
        }
    }
    fclose(f);
    return found;
}

static bool Send_All(int fd, const uint8_t *p, size_t n) {
    while (n > 0) {
        ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= (size_t)k;
    }
    return true;
}

// Reads n bytes, waiting at most a quarter of a second in all: a server that does not answer
// must not hold up the start of a script.
static bool Receive_All(int fd, uint8_t *p, size_t n) {
    int waited = 0;
    while (n > 0) {
        pollfd pfd = {fd, POLLIN, 0};
        int r = poll(&pfd, 1, 250 - waited);
        if (r <= 0) return false;
        waited += 10;
        ssize_t k = recv(fd, p, n, 0);
        if (k <= 0) return false;
        p += k;
        n -= (size_t)k;
    }
    return true;
}

static uint16_t Get16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }

// The connection set-up, little-endian, protocol 11.0, and the screen sizes from its reply.
static bool Ask_Server(int fd, const std::string &cookie, int screen, int *width, int *height) {
    static const char auth_name[] = "MIT-MAGIC-COOKIE-1";
    size_t name_len = cookie.empty() ? 0 : sizeof auth_name - 1;
    size_t data_len = cookie.size();
    uint8_t request[12 + 20 + 260] = {};
    if (data_len > 256) return false;
    request[0] = 'l';
    request[2] = 11;
    request[6] = (uint8_t)name_len;
    request[8] = (uint8_t)data_len;
    size_t at = 12;
    memcpy(request + at, auth_name, name_len);
    at += (name_len + 3) & ~(size_t)3;
    memcpy(request + at, cookie.data(), data_len);
    at += (data_len + 3) & ~(size_t)3;
    if (!Send_All(fd, request, at)) return false;
    uint8_t head[8];
    if (!Receive_All(fd, head, sizeof head) || head[0] != 1) return false;
    size_t length = (size_t)Get16(head + 6) * 4;
    if (length < 32 || length > (1u << 20)) return false;
    std::string body(length, '\0');
    uint8_t *d = (uint8_t *)&body[0];
    if (!Receive_All(fd, d, length)) return false;
    size_t vendor = Get16(d + 16);
    int roots = d[20], formats = d[21];
    size_t off = 32 + ((vendor + 3) & ~(size_t)3) + 8 * (size_t)formats;
    for (int i = 0; i < roots; i++) {
        if (off + 40 > length) return false;
        if (i == screen || (screen >= roots && i == 0)) {
            *width = Get16(d + off + 20);
            *height = Get16(d + off + 22);
            return true;
        }
        // skip this screen and its depths with their visuals
        int depths = d[off + 39];
        off += 40;
        for (int k = 0; k < depths; k++) {
            if (off + 8 > length) return false;
            off += 8 + 24 * (size_t)Get16(d + off + 2);
        }
    }
    return false;
}

bool Ask_X_Screen_Size(int *width, int *height) {
    const char *name = getenv("DISPLAY");
    int display = 0, screen = 0;
    if (!name || !Parse_Display(name, &display, &screen)) return false;
    int fd = Connect_Local(display);
    if (fd < 0) return false;
    std::string cookie;
    Find_Cookie(display, &cookie);
    bool ok = Ask_Server(fd, cookie, screen, width, height);
    close(fd);
    return ok;
}
