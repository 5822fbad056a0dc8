// Entry point of tovra-view: hands the command line to the host start-up. Memory that runs
// out where no trap stands (start-up, reading the script) ends the run with the fatal error
// line and status 1, never an abort. A run whose output could not all be written (a full disk,
// a closed pipe) ends with status 1 too.
#include <cstdio>
#include <new>

#include "host/console.h"
#include "host/startup.h"

int main(int argc, char **argv) {
    try {
        int status = Host_Main(argc, argv);
        if (fflush(stdout) != 0 || ferror(stdout)) return status ? status : Output_Failed();
        return status;
    } catch (std::bad_alloc &) {
        fflush(stdout);
        fprintf(stderr, "** Script error: out-of-memory  \n");
        return 1;
    }
}
