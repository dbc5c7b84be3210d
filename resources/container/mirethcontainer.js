// The container's page library. A page includes it before its own scripts:
//
//   mirethContainer.exec(success, error, pluginName, commandName, args)
//
// calls a command of a native plug-in; success or error receives the
// plug-in's answer later. The container bridge puts its own exec in place
// of the one below (which can only report that no bridge is there). Once
// the page's document has loaded, "deviceready" is dispatched on the
// document, once, after the bridge has taken its place.
(function (global) {
  "use strict";
  if (global.mirethContainer) return;

  var noBridge = function (success, error, pluginName, commandName) {
    if (typeof error === "function") {
      setTimeout(function () {
        error("There is no container bridge: " + pluginName + "." + commandName + " was not called.");
      }, 0);
    }
  };

  var library = {
    version: "1",
    exec: noBridge,
    // The library's modules by name; the bridge replaces the exec module.
    modules: { "mirethContainer/exec": noBridge },
    require: function (name) {
      if (!Object.prototype.hasOwnProperty.call(library.modules, name)) {
        throw new Error("module " + name + " not found");
      }
      return library.modules[name];
    }
  };
  global.mirethContainer = library;

  var fired = false;
  var makeEvent = function () {
    try {
      return new Event("deviceready");
    } catch (e) {
      // A document without event constructors reads the type alone.
      return { type: "deviceready" };
    }
  };
  var fireDeviceReady = function () {
    if (fired) return;
    fired = true;
    document.dispatchEvent(makeEvent());
  };
  var whenLoaded = function () {
    setTimeout(fireDeviceReady, 0);
  };
  if (typeof document === "undefined" || !document) return;
  if (document.readyState === "loading" || document.readyState === undefined) {
    document.addEventListener("DOMContentLoaded", whenLoaded, false);
  } else {
    whenLoaded();
  }
})(typeof window !== "undefined" ? window : this);
