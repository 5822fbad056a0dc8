// Start-up: makes the root context, registers the natives, runs the boot scripts and
// then the console, a --do string or a script file.
#pragma once

int Host_Main(int argc, char **argv);
