// The host's game window as the place of the page's dialogs.
#pragma once

namespace tarvo {
namespace window {
class LinuxWindow;
}
}  // namespace tarvo

// Windowed, the user answers the page's dialogs (and sees progress) in GTK
// dialogs over window instead of the headless responder, and the page's
// web dialogs and web view show over the game's view. window must outlive
// the run.
void showDialogsOver(tarvo::window::LinuxWindow& window);
