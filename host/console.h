// The console: prompt, one line of source, its evaluation under a trap, the molded result.
#pragma once

int Run_Console();
