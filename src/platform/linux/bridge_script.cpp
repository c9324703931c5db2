/*
 * Builds the JavaScript that gives a page its window.host object, whose App functions and runtime
 * commands post messages to the host and whose listeners receive its events. The script stops
 * early when window.host already carries its mark or when no message handler named quillmere is
 * there, so that handler has to be registered before the script runs. Events the host sends
 * through __emit before a listener exists wait by name in a queue, which the next listener added
 * for that name drains. The ready message goes out last, once window.host is in place.
 */
#include "platform/linux/bridge_script.h"

#include <nlohmann/json.hpp>

namespace quillmere::platform::linux_shell {

namespace {
// Messages to the host are JSON texts {t, ...}: "call" (a bound operation),
// "rt" (a runtime command), "ready" (the bridge of a new document exists),
// "sub"/"unsub" (the page's first listener for an event came or its last
// went), "drag" (a press on a drag region). A call's or a command's
// arguments follow its object after a line break, as their own JSON text:
// a large argument is written once, not escaped again inside the message.
// Replies are JSON texts.
constexpr const char* kScript = R"JS((function () {
  'use strict';
  if (window.host && window.host.__quillmere) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const handler = handlers && handlers.quillmere;
  if (!handler) return;
  const send = (msg) => handler.postMessage(JSON.stringify(msg));
  const parse = (r) => (typeof r === 'string' && r !== '' ? JSON.parse(r) : undefined);
  // Arguments travel as their own JSON text, so the host reads them exactly
  // as the page wrote them.
  const call = (t, op, args) => handler.postMessage(JSON.stringify({ t, op }) + '\n' + JSON.stringify(args)).then(parse);

  const App = {};
  for (const op of __OPS__) App[op] = (...args) => call('call', op, args);

  const listeners = new Map();
  const pending = new Map();
  function removeListener(name, entry) {
    const list = listeners.get(name);
    if (!list) return;
    const i = list.indexOf(entry);
    if (i >= 0) list.splice(i, 1);
    if (list.length === 0) {
      listeners.delete(name);
      send({ t: 'unsub', name });
    }
  }
  function deliver(name, args) {
    const list = listeners.get(name);
    if (!list || list.length === 0) return false;
    for (const entry of list.slice()) {
      if (entry.left > 0 && --entry.left === 0) removeListener(name, entry);
      try { entry.cb(...args); } catch (e) { console.error(e); }
    }
    return true;
  }
  function on(name, cb, max) {
    const entry = { cb, left: max };
    let list = listeners.get(name);
    if (!list) {
      list = [];
      listeners.set(name, list);
      send({ t: 'sub', name });
    }
    list.push(entry);
    const queued = pending.get(name);
    if (queued) {
      pending.delete(name);
      for (const args of queued) deliver(name, args);
    }
    return () => removeListener(name, entry);
  }
  function off(...names) {
    for (const name of names) {
      if (listeners.delete(name)) send({ t: 'unsub', name });
    }
  }

  let drop = null;
  const rt = (op) => (...args) => call('rt', op, args);
  const runtime = {
    EventsOn: (name, cb) => on(name, cb, -1),
    EventsOnce: (name, cb) => on(name, cb, 1),
    EventsOnMultiple: (name, cb, max) => on(name, cb, max),
    EventsOff: off,
    EventsOffAll: () => off(...listeners.keys()),
    EventsEmit: (name, ...args) => { deliver(name, args); },
    OnFileDrop: (cb, useDropTarget) => { drop = { cb, useDropTarget: !!useDropTarget }; },
    OnFileDropOff: () => { drop = null; },
    ClipboardGetText: rt('ClipboardGetText'),
    ClipboardSetText: rt('ClipboardSetText'),
    WindowMinimise: rt('WindowMinimise'),
    WindowUnminimise: rt('WindowUnminimise'),
    WindowMaximise: rt('WindowMaximise'),
    WindowUnmaximise: rt('WindowUnmaximise'),
    WindowToggleMaximise: rt('WindowToggleMaximise'),
    WindowIsMaximised: rt('WindowIsMaximised'),
    WindowShow: rt('WindowShow'),
    Quit: rt('Quit'),
    BrowserOpenURL: rt('BrowserOpenURL'),
    PrintPageSetup: rt('PrintPageSetup'),
    // Called by the host.
    __emit(name, args) {
      if (deliver(name, args)) return;
      if (!pending.has(name)) pending.set(name, []);
      pending.get(name).push(args);
    },
    __drop(x, y, paths) {
      if (!drop) return false;
      if (drop.useDropTarget) {
        const el = document.elementFromPoint(x, y);
        if (!el || getComputedStyle(el).getPropertyValue('--file-drop-target').trim() !== 'drop') return false;
      }
      try { drop.cb(x, y, paths); } catch (e) { console.error(e); }
      return true;
    },
  };
  Object.defineProperty(window, 'host', {
    value: Object.freeze({ App: Object.freeze(App), runtime: Object.freeze(runtime), __quillmere: true }),
    writable: false, configurable: false, enumerable: true,
  });

  // Frameless window: a press on an element whose computed --window-drag is
  // "drag" moves the window; a double press toggles maximised.
  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    if (getComputedStyle(e.target).getPropertyValue('--window-drag').trim() !== 'drag') return;
    if (e.detail === 2) call('rt', 'WindowToggleMaximise', []);
    else if (e.detail === 1) send({ t: 'drag' });
  });
  send({ t: 'ready' });
})();
)JS";
}  // namespace

// Each name becomes a function on App that posts a header, a line break and its arguments as an
// array: Save("a", 1) sends {"t":"call","op":"Save"} and then ["a",1]. JSON.stringify escapes line
// breaks inside strings, so the first raw one ends the header. App is frozen once built, so the
// names have to be complete here; an empty list gives an App without functions, while the runtime
// commands stay, being written out in the script.
std::string bridgeScript(const std::vector<std::string>& operationNames) {
  std::string script = kScript;
  // A JSON array is also a JavaScript array literal, with quotes and backslashes in the names
  // already escaped. The replace handler turns invalid UTF-8 into U+FFFD, where the default one
  // would throw.
  std::string ops = nlohmann::json(operationNames).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The 7 below is the length of the placeholder, which stands once in the script, in the loop
  // that fills App; with Open and Save that loop runs over ["Open","Save"]. Without the
  // placeholder, find would give npos and replace would throw std::out_of_range.
  auto pos = script.find("__OPS__");
  script.replace(pos, 7, ops);
  return script;
}

}  // namespace quillmere::platform::linux_shell
