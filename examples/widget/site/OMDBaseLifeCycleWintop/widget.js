// An example widget, written as a web page is written today: ES2015+, the DOM, no framework.
// It shows the objects the host sends with their lifecycle state read from the PLM server,
// moves one of them to another state on the server and tells the host what the server
// answered, opens an object's host context menu and runs its entries, selects objects in the
// host, and closes the panel. Everything it tells the host goes through the bridge
// (omdHostBridge.js); everything it asks the server goes through fetch below the server's
// base (docs/page-server.md).
'use strict';

const params = new URLSearchParams(location.search);
const widget = params.get('widget') ?? 'Maturity';
const $ = (selector) => document.querySelector(selector);

// The server's base: the one the host gives (InitMap), else the one this page was served from.
const pageBase = location.href.slice(0, Math.max(0, location.href.indexOf('/webapps/')));
// `lifecycle`: per object, what the server said of it ({attributes, transitions}).
const state = { objects: [], menuFor: null, server: pageBase, lifecycle: new Map() };

const element = (tag, props = {}, ...children) => {
  const node = Object.assign(document.createElement(tag), props);
  node.append(...children);
  return node;
};

const button = (label, action, id) => {
  const node = element('button', { type: 'button', textContent: label });
  Object.assign(node.dataset, { action, id });
  return node;
};

function renderObjects() {
  const rows = state.objects.map(({ physicalId, name }) => {
    const known = state.lifecycle.get(physicalId);
    const moves = (known?.transitions ?? []).map((target) => {
      const move = button(`→ ${target}`, 'maturity', physicalId);
      move.dataset.target = target;
      return move;
    });
    return element('tr', {},
      element('td', { textContent: name }),
      element('td', { className: 'id', textContent: physicalId }),
      element('td', { className: 'state', textContent: known?.attributes?.current ?? '…' }),
      element('td', {},
        ...moves,
        button('Select', 'select', physicalId),
        button('…', 'menu', physicalId)));
  });
  $('#objects tbody').replaceChildren(...rows);
  $('#empty').hidden = state.objects.length > 0;
}

const say = (text) => { $('#status').textContent = text; };

// The PLM server: one request, its JSON answer or an error that says what went wrong.
async function ask(method, path, body) {
  const init = { method, headers: { Accept: 'application/json' } };
  if (body !== undefined) {
    init.body = JSON.stringify(body);
    init.headers['Content-Type'] = 'application/json';
  }
  const response = await fetch(`${state.server}${path}`, init);
  const answer = await response.json().catch(() => null);
  const why = answer?.error ?? answer?.message;
  if (!response.ok) throw new Error(`${method} ${path}: ${response.status}${why ? ` ${why}` : ''}`);
  return answer;
}

const lifecyclePath = (id) => `/resources/lifecycle/${encodeURIComponent(id)}`;

// Reads each object's state and the states it may move to.
async function readLifecycles(objects) {
  for (const { physicalId } of objects) {
    try {
      const { attributes, transitions } = await ask('GET', lifecyclePath(physicalId));
      state.lifecycle.set(physicalId, { attributes, transitions });
    } catch (error) {
      say(String(error.message));
    }
  }
  renderObjects();
}

function renderMenu(flat) {
  const entries = (flat?.actions ?? []).flatMap((perObject) => perObject.actions ?? []);
  $('#menu').replaceChildren(...entries.map((entry) => {
    const item = button(entry.title, 'command', entry.id);
    item.disabled = entry.disabled === true;
    return element('li', {}, item);
  }));
  $('#menu').hidden = entries.length === 0;
}

// What the user does.

// Moves the object to `target` on the server, then tells the host every attribute the server
// changed, as the server answered them: the host's session must end up as the server is.
async function changeMaturity(id, target) {
  let changed;
  try {
    changed = await ask('POST', `${lifecyclePath(id)}/maturity`, { target });
  } catch (error) {
    say(String(error.message));
    return;
  }
  const before = state.lifecycle.get(id)?.attributes ?? {};
  const attributes = Object.entries(changed.attributes ?? {})
    .filter(([name, value]) => before[name] !== value)
    .map(([name, value]) => ({ name, value: forTheHost(name, value) }));
  omdBridge.post('onMaturityModification', {
    objectId: [{ attributes: [{ name: 'physicalid', value: id }, ...attributes] }],
  });
  // The new state is shown; where it may move from there, the next read tells (Refresh).
  state.lifecycle.set(id, { attributes: changed.attributes ?? {}, transitions: [] });
  renderObjects();
  say(`${id}: ${changed.attributes?.current ?? target}`);
}

// The server gives dates in seconds, the host takes "modified" in milliseconds
// (docs/page-protocol.md); every other attribute as its text.
const forTheHost = (name, value) => (name === 'modified' ? String(Number(value) * 1000) : String(value));
const selectInHost = (ids) => omdBridge.post('onAddToCSO', { objects_name: ids.map((id) => ({ id, session_object: false })) });
const openMenu = (id) => {
  state.menuFor = id;
  omdBridge.post('onActionClickDotted', { objects_name: [{ id, session_object: false }] });
};
const runCommand = (header) => {
  $('#menu').hidden = true;
  omdBridge.post('onCtxMenuClick', { action: header, objectIds: [state.menuFor], Args: [] });
};

document.addEventListener('click', (event) => {
  const target = event.target.closest('button');
  if (!target) return;
  const { action, id } = target.dataset;
  if (target.id === 'close') return omdBridge.post('ClosePanel', '');
  if (target.id === 'refresh') {
    omdBridge.post('onWebRequestSessionRefresh', '');
    return readLifecycles(state.objects);
  }
  if (action === 'maturity') return changeMaturity(id, target.dataset.target);
  if (action === 'select') return selectInHost([id]);
  if (action === 'menu') return openMenu(id);
  if (action === 'command') return runCommand(id);
});

// What the host calls.
omdBridge.serve({
  serverUrl: (url) => {
    if (url) state.server = url;
    $('#server').textContent = url ? `Server: ${url}` : '';
  },
  items: (list) => {
    state.objects = list;
    renderObjects();
    readLifecycles(list);
  },
  menus: (flat) => renderMenu(flat),
});

// A scripted user for scenarios and for the interactive run's recording: clicks the element
// that a CSS selector names, as a person would.
window.clickOn = (selector) => {
  const target = document.querySelector(selector);
  if (!target) throw new Error(`nothing to click: ${selector}`);
  target.click();
};

document.title = $('#title').textContent = widget === 'LCM_MATURITY' ? 'Maturity' : widget;
document.addEventListener('DOMContentLoaded', () => omdBridge.announce());
