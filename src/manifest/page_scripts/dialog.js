// Dialog service: window.alert opens the shell's message box without waiting
// for it to close; window.confirm asks through the shell and returns a
// promise of the choice instead of a boolean.
(function () {
  'use strict';
  window.alert = function alert(message) {
    // Without a message this throws a TypeError at once and opens no box.
    const text = message.toString();
    // Not awaited: a failure surfaces as an unhandled rejection of the page.
    window.__brevaanBridge.invoke('plugin:dialog|message', { message: text });
  };
  window.confirm = function confirm(message) {
    const text = message.toString();
    return window.__brevaanBridge.invoke('plugin:dialog|confirm', { message: text });
  };
})();
