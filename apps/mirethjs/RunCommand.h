// The host's "run" command: mirethjs run <folder|page.html|script.js> [--frames N] [--verbose]
#pragma once

// Runs the command line of "run" (argv[1] is "run"); returns the exit status.
int runScriptCommand(int argc, char** argv);
