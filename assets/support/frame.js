function (options) {
  /* Runs at document start in every frame of the support view. Inside the support desk's chat
     frame it carries the host page's messages to the chat (as "kolven:host" events) and the
     chat's "kolven:desk" events to the host page; everywhere else it does nothing. */
  'use strict';
  if (window.top === window || location.origin !== options.supportOrigin) return;
  window.addEventListener('message', function (event) {
    if (event.source !== window.parent || event.origin !== options.hostOrigin) return;
    var data = event.data;
    if (!data || typeof data !== 'object' || data.kolven !== 1) return;
    window.dispatchEvent(new CustomEvent('kolven:host', { detail: data }));
  });
  window.addEventListener('kolven:desk', function (event) {
    var detail = event.detail;
    if (!detail || typeof detail !== 'object' || typeof detail.type !== 'string') return;
    var message = JSON.parse(JSON.stringify(detail));
    message.kolven = 1;
    window.parent.postMessage(message, options.hostOrigin);
  });
  function ready() { window.parent.postMessage({ kolven: 1, type: 'ready' }, options.hostOrigin); }
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', ready); else ready();
}
