#include "qt/page_scripts.hpp"

namespace shell::qt {

const std::string& bridge_bootstrap_script() {
    // Every document draws a token of its own before any of its scripts run.
    // The bridge files what the document makes under it; when the next
    // document announces itself, everything filed under earlier tokens goes.
    // The shell's events for a document carry its token and are delivered
    // only when `owns` confirms it, so nothing reaches the next document.
    // `owns` and the object that holds it cannot be replaced by the page.
    static const std::string script = R"JS(
(function () {
  if (window.__QUORVANE__) return;
  var bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  var documentToken = Array.prototype.map.call(bytes, function (b) {
    return (b < 16 ? '0' : '') + b.toString(16);
  }).join('');
  var transport = typeof qt !== 'undefined' && qt.webChannelTransport ? qt.webChannelTransport : null;
  var pending = new Map();
  var waiting = [];
  var bridge = null;
  var counter = 0;
  function send(call) {
    bridge.invoke(documentToken, call.id, call.command,
                  JSON.stringify(call.args === undefined ? {} : call.args));
  }
  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      if (!transport) { reject('the page bridge is not available in this page'); return; }
      var call = { id: documentToken + ':' + (++counter), command: String(command), args: args };
      pending.set(call.id, { resolve: resolve, reject: reject });
      if (bridge) send(call); else waiting.push(call);
    });
  }
  function owns(token) { return token === documentToken; }
  Object.defineProperty(window, '__QUORVANE__', {
    value: Object.freeze({ invoke: invoke, owns: owns, document: documentToken }),
    writable: false, configurable: false, enumerable: false
  });
  if (!transport) return;
  new QWebChannel(transport, function (channel) {
    bridge = channel.objects.quorvane_bridge;
    bridge.answered.connect(function (id, ok, payload) {
      var call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      var value = null;
      try { value = JSON.parse(payload); } catch (e) { value = payload; }
      if (ok) call.resolve(value); else call.reject(value);
    });
    bridge.begin_document(documentToken);
    waiting.splice(0).forEach(send);
  });
})();
)JS";
    return script;
}

std::string script_for_document(const std::string& token, const std::string& body) {
    // The token is 32 hexadecimal digits (checked where it comes in), so it
    // needs no quoting beyond the quotes.
    return "(function () { var shell = window.__QUORVANE__; if (!shell || !shell.owns('" + token +
           "')) return; " + body + " })();";
}

std::string document_probe_script(const std::string& token) {
    return "!!(window.__QUORVANE__ && window.__QUORVANE__.owns('" + token + "'))";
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
