// Opener service: link clicks that would open a new window (target "_blank",
// or Ctrl/Shift held) with a web, mail or telephone address go to the
// system's default program instead of the web view.
(function () {
  'use strict';
  const kSchemes = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const path = typeof event.composedPath === 'function' ? event.composedPath() : [event.target];
    const link = path.find(function (el) {
      return el instanceof Element && el.nodeName.toUpperCase() === 'A';
    });
    if (!link || !link.href) return;
    if (!(link.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(link.href, document.baseURI);
    } catch (e) {
      return;
    }
    if (!kSchemes.includes(url.protocol)) return;
    event.preventDefault();
    // Not awaited: a refusal surfaces as an unhandled rejection of the page.
    window.__brevaanBridge.invoke('plugin:opener|open_url', { url: url.href });
  });
})();
