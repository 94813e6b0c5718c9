// Runs in its own script world at document start. The page world cannot reach the native
// handler; it hands its reports to this script as DOM events carrying a JSON text, and only
// texts of a known type within the size limit are passed on. The native side checks them again.
(function () {
  "use strict";
  var limit = 2048;
  var known = {
    ready: true, rendered: true, escape: true, chrome: true, edited: true,
    link: true, anchor: true, diagramsSettled: true, firstScreen: true,
  };

  function utf8Length(text) {
    return new TextEncoder().encode(text).length;
  }

  function post(text) {
    var handlers = window.webkit && window.webkit.messageHandlers;
    if (!handlers || !handlers.ostrelmd) return;
    handlers.ostrelmd.postMessage(text);
  }

  document.addEventListener("ostrelmd-report", function (event) {
    var text = event.detail;
    if (typeof text !== "string" || utf8Length(text) > limit) return;
    var message;
    try {
      message = JSON.parse(text);
    } catch (error) {
      return;
    }
    if (!message || typeof message !== "object" || !known[message.type]) return;
    post(text);
  }, true);
})();
