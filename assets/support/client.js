// The support host page: it frames the support desk's chat and relays between the chat's frame
// and the application. Every message to the application carries this document's bridge key.
(function () {
  'use strict';
  var meta = document.querySelector('meta[name="kolven-support-document"]');
  var bridgeKey = meta ? meta.content : '';
  var channel = null;
  var queued = [];
  var options = null;
  var frame = null;
  var visible = false;
  // The chat in the frame said it has loaded (signed in, its field ready).
  var loaded = false;

  function post(message) {
    message.bridgeKey = bridgeKey;
    var text = JSON.stringify([message]);
    if (channel) channel.postMessage(text); else queued.push(text);
  }
  if (window.qt && window.qt.webChannelTransport && typeof window.QWebChannel === 'function') {
    new window.QWebChannel(window.qt.webChannelTransport, function (c) {
      channel = c.objects.kolvenSupport;
      queued.splice(0).forEach(function (text) { channel.postMessage(text); });
    });
  }

  function toFrame(message) {
    if (!frame || !frame.contentWindow || !options) return;
    message.kolven = 1;
    frame.contentWindow.postMessage(message, options.expectedBaseURL);
  }

  function chatAddress() {
    var url = new URL('/widget/', options.expectedBaseURL);
    url.searchParams.set('inbox_id', options.expectedInboxID);
    url.searchParams.set('timezone', options.timezone || '');
    return url.toString();
  }

  var relayed = {
    loaded: true, tokens: true, unread: true, preview: true, connection: true, identityRequired: true,
    openExternal: true, image: true, download: true, close: true, error: true
  };

  window.addEventListener('message', function (event) {
    if (!options || !frame || event.source !== frame.contentWindow || event.origin !== options.expectedBaseURL) return;
    var data = event.data;
    if (!data || typeof data !== 'object' || data.kolven !== 1 || typeof data.type !== 'string') return;
    if (data.type === 'ready') {
      toFrame({
        kind: 'start', config: options.config, signed: options.signed === true, profile: options.profile || null,
        sessionToken: options.sessionToken || '', visitorToken: options.visitorToken || '', visible: visible
      });
      return;
    }
    if (!relayed[data.type]) return;
    if (data.type === 'loaded') loaded = true;
    var message = {};
    Object.keys(data).forEach(function (key) { if (key !== 'kolven' && key !== 'bridgeKey') message[key] = data[key]; });
    post(message);
  });

  window.KolvenSupport = {
    init: function (given) {
      if (!given || given.bridgeKey !== bridgeKey || typeof given.expectedBaseURL !== 'string') return false;
      if (options) return true;
      options = given;
      visible = given.visible === true;
      frame = document.createElement('iframe');
      frame.title = 'Support';
      frame.setAttribute('referrerpolicy', 'no-referrer');
      frame.src = chatAddress();
      document.body.appendChild(frame);
      return true;
    },
    destroy: function () {
      if (frame) frame.remove();
      frame = null;
      options = null;
      loaded = false;
    },
    // True once the chat has loaded, false before the page was initialised; while the chat in
    // the frame still loads, neither: its own "loaded" message is yet to come.
    sync: function () { return options === null ? false : loaded ? true : null; },
    setVisible: function (value) {
      visible = value === true;
      toFrame({ kind: 'visible', visible: visible });
    },
    openConversation: function (conversation) {
      if (typeof conversation === 'string') toFrame({ kind: 'open', conversation: conversation });
    },
    provideIdentity: function (jwt) {
      if (typeof jwt === 'string') toFrame({ kind: 'identity', jwt: jwt });
    }
  };
})();
