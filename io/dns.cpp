// dns:// queries: the local host name for an empty host, otherwise the first address the
// resolver gives, as numeric text (IPv4 preferred). There is no reverse lookup.
#include "io/dns.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

static bool First_Address(const char *host, int family, char *text, size_t size) {
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) return false;
    bool ok = getnameinfo(found->ai_addr, found->ai_addrlen, text, (socklen_t)size, nullptr, 0,
                          NI_NUMERICHOST) == 0;
    freeaddrinfo(found);
    return ok;
}

void Dns_Query(Value *out, const char *host) {
    Set_None(out);
    if (!*host) {
        char name[512];
        if (gethostname(name, sizeof name) != 0) return;
        name[sizeof name - 1] = 0;
        Set_String(out, name);
        return;
    }
    char text[128];
    if (First_Address(host, AF_INET, text, sizeof text) || First_Address(host, AF_UNSPEC, text, sizeof text))
        Set_String(out, text);
}
