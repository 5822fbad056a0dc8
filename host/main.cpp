// Entry point of tovra-view: hands the command line to the host start-up.
#include "host/startup.h"

int main(int argc, char **argv) { return Host_Main(argc, argv); }
