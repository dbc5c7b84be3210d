// The host's "run --webview": the page in the platform web view. Part of
// the host's window module (HostWindow.h).
#pragma once

#include "HostWindow.h"
#include "PageTarget.h"
#include "RunCommand.h"

// Shows the page found (a folder's start page, an HTML file, or an http or
// https address) in the web view over the game window until the window is
// closed, the page finishes the application, the given frames have passed
// or a signal comes; returns the exit status.
int runWebViewCommand(const RunSettings& run, const PageTarget& page, const HostSignalHooks& signals);
