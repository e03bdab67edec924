#include "qt/page_scripts.hpp"

namespace shell::qt {

const std::string& bridge_bootstrap_script() {
    static const std::string script = R"JS(
(function () {
  if (window.__QUORVANE__ || typeof qt === 'undefined' || !qt.webChannelTransport) return;
  var pending = new Map();
  var waiting = [];
  var bridge = null;
  var counter = 0;
  var documentToken = Math.random().toString(36).slice(2);
  function send(call) {
    bridge.invoke(call.id, call.command, JSON.stringify(call.args === undefined ? {} : call.args));
  }
  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var call = { id: documentToken + ':' + (++counter), command: String(command), args: args };
      pending.set(call.id, { resolve: resolve, reject: reject });
      if (bridge) send(call); else waiting.push(call);
    });
  }
  Object.defineProperty(window, '__QUORVANE__', {
    value: Object.freeze({ invoke: invoke }),
    writable: false, configurable: false, enumerable: false
  });
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.quorvane_bridge;
    bridge.answered.connect(function (id, ok, payload) {
      var call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      var value = null;
      try { value = JSON.parse(payload); } catch (e) { value = payload; }
      if (ok) call.resolve(value); else call.reject(value);
    });
    waiting.splice(0).forEach(send);
  });
})();
)JS";
    return script;
}

const std::string& dialog_page_script() {
    static const std::string script = R"JS(
(function () {
  if (!window.__QUORVANE__) return;
  var invoke = window.__QUORVANE__.invoke;
  window.alert = function (message) {
    invoke('plugin:dialog|message', { message: String(message) }).catch(function () {});
  };
  window.confirm = function (message) {
    return invoke('plugin:dialog|confirm', { message: String(message) });
  };
})();
)JS";
    return script;
}

const std::string& open_page_script() {
    static const std::string script = R"JS(
(function () {
  if (!window.__QUORVANE__) return;
  var invoke = window.__QUORVANE__.invoke;
  function attach() {
    document.body.addEventListener('click', function (event) {
      var target = event.target;
      var link = target && target.closest ? target.closest('a') : null;
      if (!link || link.target !== '_blank') return;
      var href = link.href;
      if (!/^(https?:\/\/|mailto:|tel:)/.test(href)) return;
      event.preventDefault();
      invoke('plugin:shell|open', { path: href }).catch(function () {});
    });
  }
  if (document.body) attach();
  else document.addEventListener('DOMContentLoaded', attach, { once: true });
})();
)JS";
    return script;
}

const std::string& drop_guard_script() {
    static const std::string script = R"JS(
(function () {
  // Listeners on the window run after the page's own, which may take drops.
  function keepThePage(event) { event.preventDefault(); }
  window.addEventListener('dragover', keepThePage);
  window.addEventListener('drop', keepThePage);
})();
)JS";
    return script;
}

}  // namespace shell::qt
