// The platform layer's module table: the libraries that only some runs need,
// each under the class name whose first use loads it (Class::forName). A
// program that links one of them has its classes registered at start and
// never loads it again.
#include "linux/audio/AacDecoder.h"
#include "linux/audio/SoundLibraries.h"
#include "tarvo/Class.h"
#include "tarvo/gui/WebView.h"
#include "tarvo/net/XMLHttpRequest.h"

namespace tarvo {

namespace {

struct LinuxModules {
  LinuxModules() {
    // The AAC decoder and FFmpeg: the first AAC (or MP4) sound.
    Class::addModule(audio::AacDecoder::CLASS_NAME, TARVO_MODULE_LINUX_AAC);
    // libsndfile and libpulse: the first file libsndfile decodes, the first
    // question of which types play, the first sound output.
    Class::addModule(audio::SoundLibraries::CLASS_NAME, TARVO_MODULE_LINUX_SOUND);
    // libcurl: the first HTTP request (XMLHttpRequest::New), whatever makes
    // it (a page's request or event stream, a remote page or resource, a
    // sound download), or the map module, which links it.
    Class::addModule(net::XMLHttpRequest::PLATFORM_CLASS_NAME, TARVO_MODULE_LINUX_NET);
    // WebKit: the first web view (or web dialog), or the web-view runtime's
    // first page.
    Class::addModule(gui::WebView::PLATFORM_CLASS_NAME, TARVO_MODULE_LINUX_WEBVIEW);
  }
} modules;

}  // namespace

}  // namespace tarvo
