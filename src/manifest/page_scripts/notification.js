// Notification service: window.Notification shows an operating-system
// notification through the shell. The permission reads "denied" until the
// page asks for it once.
(function () {
  'use strict';
  let permission = 'default';

  function Notification(title, options) {
    let opts = options !== null && typeof options === 'object' ? options : {};
    if (Object.isFrozen(opts)) opts = Object.assign({}, opts);
    opts.title = title;
    Object.freeze(opts);
    // Not awaited: a failure surfaces as an unhandled rejection of the page.
    window.__brevaanBridge.invoke('plugin:notification|notify', { options: opts });
  }

  Notification.requestPermission = function requestPermission() {
    return window.__brevaanBridge.invoke('plugin:notification|request_permission', {}).then(
      function (answer) {
        permission = answer === 'prompt' || answer === 'prompt-with-rationale' ? 'default' : answer;
        return answer;
      });
  };

  Object.defineProperty(Notification, 'permission', {
    enumerable: true,
    get: function () { return permission; },
    set: function () { throw new Error('Readonly property'); },
  });

  window.Notification = Notification;

  // Start-up check: the shell is not asked; only "granted" counts, and the
  // value starts as "default", so a fresh page reads "denied".
  permission = permission === 'granted' ? 'granted' : 'denied';
})();
