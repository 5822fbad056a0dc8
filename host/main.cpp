// Entry point of tovra-view: hands the command line to the host start-up. Memory that runs
// out where no trap stands (start-up, reading the script) ends the run with the fatal error
// line and status 1, never an abort.
#include <cstdio>
#include <new>

#include "host/startup.h"

int main(int argc, char **argv) {
    try {
        return Host_Main(argc, argv);
    } catch (std::bad_alloc &) {
        fflush(stdout);
        fprintf(stderr, "** Script error: out-of-memory  \n");
        return 1;
    }
}
