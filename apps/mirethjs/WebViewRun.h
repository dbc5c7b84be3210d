// The host's "run --webview": the page in the platform web view.
#pragma once

#include "RunCommand.h"

// Shows the page (a folder's start page, an HTML file, or an http or https
// address) in the web view over the game window until the window is closed,
// the page finishes the application, or the given frames have passed;
// returns the exit status.
int runWebViewCommand(const RunSettings& settings);
