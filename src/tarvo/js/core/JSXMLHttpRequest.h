// The JavaScript class "XMLHttpRequest": HTTP(S) requests and local file
// reads for the page.
//
// A thin binding over the framework request (tarvo::net::XMLHttpRequest):
// each object holds a native node that owns one framework request and
// listens to it, turning its listener calls into the DOM events
// "readystatechange", "loadstart", "progress", "load", "error", "timeout",
// "abort" and "loadend", and its bytes into responseText, response (by
// responseType: "", "text", "json" or "arraybuffer"; any other type reads
// back as "") and responseJSON. Two things are its own: a local file with a
// ciphered ".cdf" twin beside it is read through the twin and deciphered
// with the page's key, and mirethSetOutputFile streams the body into a file
// of a storage a page may write (PageFiles.h).
//
// A local page's own files (its paths, and the file URLs of its storages)
// are read by a LocalFileRequest through the file system, beneath their
// storage's root, never by the HTTP request as file URLs; any other file
// URL is refused at open, and a remote page may open no file URL at all.
//
// The response's text is converted once for each state of the response (an
// event of the request, an open or a send may change it) and kept with the
// object until then: reading responseText again returns the same string
// without converting the body again.
//
// The object is protected from collection from the "readystatechange" of
// ready state 1 until the one of state 4, so a request in flight delivers
// its events even when the page keeps no reference. dispose (also run when
// the global context ends) detaches the node from its request, aborting a
// transfer in progress without events; the object is inert afterwards.
//
// Every function and property goes through the checked entry (JSBinding.h):
// on another object as `this` a function does nothing and a property reads
// undefined. open, setRequestHeader and getResponseHeader without their
// arguments raise "TypeError: Not enough arguments"; the failures a function
// finds reach the page as their reason alone.
//
// Main thread only: a synchronous send blocks it until the request ends.
#pragma once

#include <JavaScriptCore/JavaScript.h>

#include <cstdint>

#include "tarvo/js/core/JSAbstractObject.h"

namespace tarvo {
namespace js {
namespace core {

class JSXMLHttpRequest : public JSClassSingleton<JSXMLHttpRequest> {
 public:
  void init() override;
  // The working constructor XMLHttpRequest, with the ready-state constants
  // UNSENT to DONE on its prototype.
  void exposeConstructor(JSContextRef ctx) override;

  // How many times a response body was converted into the current page's
  // text (each read that found no text kept from the same state of its
  // response).
  static uint64_t getTextConversionCount();

  static JSObjectRef Construct(JSContextRef ctx, JSObjectRef constructor, size_t argumentCount,
                               const JSValueRef arguments[], JSValueRef* exception);
};

}  // namespace core
}  // namespace js
}  // namespace tarvo
