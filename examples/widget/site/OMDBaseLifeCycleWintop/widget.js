// An example widget, written as a web page is written today: ES2015+, the DOM, no framework.
// It shows the objects the host sends, releases one of them, opens an object's host
// context menu and runs its entries, selects objects in the host, and closes the panel.
// Everything it tells the host goes through the bridge (omdHostBridge.js).
'use strict';

const params = new URLSearchParams(location.search);
const widget = params.get('widget') ?? 'Maturity';
const $ = (selector) => document.querySelector(selector);

const state = { objects: [], menuFor: null };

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
  const rows = state.objects.map(({ physicalId, name }) =>
    element('tr', {},
      element('td', { textContent: name }),
      element('td', { className: 'id', textContent: physicalId }),
      element('td', {},
        button('Release', 'release', physicalId),
        button('Select', 'select', physicalId),
        button('…', 'menu', physicalId))));
  $('#objects tbody').replaceChildren(...rows);
  $('#empty').hidden = state.objects.length > 0;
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
const release = (ids) => omdBridge.post('onMaturityModification', {
  objectId: ids.map((id) => ({
    attributes: [
      { name: 'physicalid', value: id },
      { name: 'current', value: 'RELEASED' },
      { name: 'modified', value: String(Date.now()) },
    ],
  })),
});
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
  if (target.id === 'refresh') return omdBridge.post('onWebRequestSessionRefresh', '');
  if (action === 'release') return release([id]);
  if (action === 'select') return selectInHost([id]);
  if (action === 'menu') return openMenu(id);
  if (action === 'command') return runCommand(id);
});

// What the host calls.
omdBridge.serve({
  serverUrl: (url) => { $('#server').textContent = url ? `Server: ${url}` : ''; },
  items: (list) => {
    state.objects = list;
    renderObjects();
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
