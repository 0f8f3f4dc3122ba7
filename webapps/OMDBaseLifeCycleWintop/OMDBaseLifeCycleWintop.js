/*
 * The lifecycle widget page: shows the objects the host sends, offers the host's context
 * menus, and lets its user change maturity, select objects in the host, run an operation
 * and close the panel.
 *
 * Functions the host calls: InitMap, addItem, addItems, SetCtxMenu, dispatchWebAction,
 * executeWebActionSync.
 * Functions of the page's user (what a click or a form would do), each posting one message:
 * the user* functions below. They throw an Error when the user asks for something the page
 * cannot do (a menu entry that is not offered, for instance); omdBridge.sentTexts() lists what
 * the page posted.
 *
 * ES5 only. Rendering happens only when a document is there, so the page also runs in a
 * browser; in the host's embedded engine it keeps its state in omdState.
 */

var omdState = {
  widget: '',
  options: {},          // widget options from the URL: key -> value ('' when given without value)
  optionOrder: [],      // the keys in URL order
  serverUrlArgument: '',
  tenant: '',
  accessMode: '',
  serverUrl: null,      // from InitMap
  items: [],            // { physicalId, name, data: { key: value } }
  menu: null,           // { flat, tree } from SetCtxMenu
  menuObjects: [],      // the identifiers the last menu was opened for
  operations: {},       // page-side operations that executeWebActionSync runs, by name
  completions: [],      // completion names received through dispatchWebAction
  answers: [],          // what executeWebActionSync answered, in order
  title: '',
  sequence: 0           // makes the default change stamps and dates of the page repeatable
};

// ---------------------------------------------------------------------------------------------
// URL parameters

function omdDecode(text) {
  // The host escapes parameter values with percent sequences; "+" is a plain plus sign.
  try {
    return decodeURIComponent(text);
  } catch (e) {
    return text;
  }
}

function omdReadLocation(href) {
  var query = '';
  var at = href.indexOf('?');
  if (at >= 0) { query = href.substring(at + 1); }
  var hash = query.indexOf('#');
  if (hash >= 0) { query = query.substring(0, hash); }
  omdState.options = {};
  omdState.optionOrder = [];
  if (query === '') { return; }
  var pieces = query.split('&');
  for (var i = 0; i < pieces.length; i++) {
    var piece = pieces[i];
    if (piece === '') { continue; }
    var eq = piece.indexOf('=');
    var key = eq >= 0 ? piece.substring(0, eq) : piece;
    var value = eq >= 0 ? omdDecode(piece.substring(eq + 1)) : '';
    if (key === 'widget') {
      omdState.widget = value;
    } else if (key === 'serverurl') {
      omdState.serverUrlArgument = value;
    } else if (key === 'quorintenant') {
      omdState.tenant = value;
    } else if (key === 'LAEnvVar') {
      omdState.accessMode = value;
    } else if (key.indexOf('widgetoption_') === 0) {
      var name = omdDecode(key.substring('widgetoption_'.length));
      if (!Object.prototype.hasOwnProperty.call(omdState.options, name)) {
        omdState.optionOrder.push(name);
      }
      omdState.options[name] = value;
    }
  }
}

// The page's parameters, as one JSON text (for its user and for checks).
function omdParameters() {
  return JSON.stringify({
    widget: omdState.widget,
    serverurl: omdState.serverUrlArgument,
    tenant: omdState.tenant,
    LAEnvVar: omdState.accessMode,
    options: omdState.options,
    optionOrder: omdState.optionOrder
  });
}

// ---------------------------------------------------------------------------------------------
// Functions the host calls

function InitMap(serverUrl) {
  omdState.serverUrl = serverUrl === undefined ? '' : String(serverUrl);
  omdState.items = [];
  omdRender();
}

function omdItemFrom(entry) {
  var item = { physicalId: String(entry.physicalId), name: entry.name === undefined ? '' : String(entry.name), data: {} };
  for (var key in entry) {
    if (Object.prototype.hasOwnProperty.call(entry, key) && key !== 'physicalId' && key !== 'name') {
      item.data[key] = entry[key];
    }
  }
  return item;
}

// The host sends the whole list each time: one object with addItem, any number with addItems.
function addItem(physicalId, name) {
  omdState.items = [omdItemFrom({ physicalId: physicalId, name: name })];
  omdRender();
}

function addItems(entries) {
  var items = [];
  if (entries) {
    for (var i = 0; i < entries.length; i++) {
      // A list whose last entry the host could not describe ends with a comma: ES5 arrays
      // then simply hold one element less, but be lenient with holes all the same.
      if (entries[i]) { items.push(omdItemFrom(entries[i])); }
    }
  }
  omdState.items = items;
  omdRender();
}

function SetCtxMenu(flat, tree) {
  omdState.menu = { flat: flat, tree: tree };
  omdRender();
}

// Completion of a web-to-win action the page asked for (the request's "onDone").
function dispatchWebAction(name) {
  omdState.completions.push(String(name));
  omdRender();
}

// Runs a page-side operation for the host, which waits for the answer: the JSON text of the
// operation's result. An operation may answer later (a thenable), fail (an exception) or never
// answer; omdDefineOperation says which.
function executeWebActionSync(name) {
  var operation = Object.prototype.hasOwnProperty.call(omdState.operations, name) ? omdState.operations[name] : null;
  if (!operation) {
    throw new Error('unknown operation ' + name);
  }
  if (operation.error !== undefined) {
    throw new Error(String(operation.error));
  }
  var answer = operation.resultText;
  omdState.answers.push(name);
  if (operation.neverAnswer) {
    return { then: function () {} };
  }
  if (operation.delayMs > 0) {
    return {
      then: function (resolve) {
        setTimeout(function () { resolve(answer); }, operation.delayMs);
      }
    };
  }
  return answer;
}

// ---------------------------------------------------------------------------------------------
// Page-side operations

// definition: { result: object or text }        the result exactly so
//           | { created: { sourceId: newId, ... }, messageToDisplay, andClose, errors, notifs, warnings }
//           | { error: text }                   the operation throws
//           plus delayMs (answer after that many ms of the page's clock) or neverAnswer: true.
function omdDefineOperation(name, definition) {
  definition = definition || {};
  var resultText;
  if (definition.result !== undefined) {
    resultText = typeof definition.result === 'string' ? definition.result : JSON.stringify(definition.result);
  } else {
    var result = {};
    var keys = ['errors', 'notifs', 'warnings', 'messageToDisplay', 'andClose'];
    for (var k = 0; k < keys.length; k++) {
      if (definition[keys[k]] !== undefined) { result[keys[k]] = definition[keys[k]]; }
    }
    var created = [];
    if (definition.created) {
      for (var source in definition.created) {
        if (Object.prototype.hasOwnProperty.call(definition.created, source)) {
          created.push({ physicalid: definition.created[source], sourceObjectId: source });
        }
      }
    }
    result.created = created;
    resultText = JSON.stringify(result);
  }
  omdState.operations[name] = {
    resultText: resultText,
    error: definition.error,
    delayMs: definition.delayMs > 0 ? definition.delayMs : 0,
    neverAnswer: !!definition.neverAnswer
  };
}

// ---------------------------------------------------------------------------------------------
// Helpers for the user's actions

function omdList(ids) {
  if (ids === undefined || ids === null) {
    var all = [];
    for (var i = 0; i < omdState.items.length; i++) { all.push(omdState.items[i].physicalId); }
    return all;
  }
  if (ids instanceof Array) { return ids.slice(0); }
  return [ids];
}

function omdAttributes(pairs) {
  var attributes = [];
  for (var i = 0; i < pairs.length; i++) {
    attributes.push({ name: pairs[i][0], value: String(pairs[i][1]) });
  }
  return attributes;
}

function omdNextStamp() {
  omdState.sequence += 1;
  return omdState.sequence;
}

// ---------------------------------------------------------------------------------------------
// The user's actions

// Changes the maturity of objects (all shown objects by default) to `current`.
// extra: { cestamp, modified } (defaults: a new stamp, a date in milliseconds).
function userChangeMaturity(ids, current, extra) {
  extra = extra || {};
  var objects = [];
  var list = omdList(ids);
  for (var i = 0; i < list.length; i++) {
    var n = omdNextStamp();
    objects.push({
      attributes: omdAttributes([
        ['physicalid', list[i]],
        ['current', current === undefined ? '' : current],
        ['cestamp', extra.cestamp !== undefined ? extra.cestamp : 'CE-' + n],
        ['modified', extra.modified !== undefined ? extra.modified : String(1767225600000 + n * 1000)]
      ])
    });
  }
  omdBridge.postJson('onMaturityModification', { objectId: objects });
}

// Tells the host that objects changed on the server. attributes: { cestamp, project, owner,
// organization } given to every object.
function userRefreshObjects(ids, attributes) {
  attributes = attributes || {};
  var list = omdList(ids);
  var entries = [];
  for (var i = 0; i < list.length; i++) {
    var pairs = [['physicalid', list[i]]];
    var names = ['cestamp', 'project', 'owner', 'organization'];
    for (var k = 0; k < names.length; k++) {
      if (attributes[names[k]] !== undefined) { pairs.push([names[k], attributes[names[k]]]); }
    }
    entries.push({ objectId: { attributes: omdAttributes(pairs) } });
  }
  omdBridge.postJson('refreshsession', entries);
}

// Reports objects to refresh with a message for the host's test dump.
function userReportObjects(ids, message) {
  omdBridge.postJson('onDisplayMessageQTV', { ID: omdList(ids), message: message === undefined ? '' : String(message), severity: 'info' });
}

// Asks the host to refresh its whole session.
function userRefresh() {
  omdBridge.postPlain('onWebRequestSessionRefresh', '');
}

function omdSelectionPayload(ids) {
  var list = omdList(ids);
  var entries = [];
  for (var i = 0; i < list.length; i++) {
    var entry = list[i];
    if (typeof entry === 'object' && entry !== null) {
      entries.push({ id: String(entry.id), session_object: !!entry.session_object });
    } else {
      entries.push({ id: String(entry), session_object: false });
    }
  }
  return { objects_name: entries };
}

// Opens the host's context menu of objects (the "..." button of a row); withoutSelection
// leaves the host's current selection alone.
function userOpenContextMenu(ids, withoutSelection) {
  var payload = omdSelectionPayload(ids);
  omdState.menuObjects = [];
  for (var i = 0; i < payload.objects_name.length; i++) {
    if (!payload.objects_name[i].session_object) { omdState.menuObjects.push(payload.objects_name[i].id); }
  }
  omdState.menu = null;
  omdBridge.postJson(withoutSelection ? 'onActionClickDottedNoCSO' : 'onActionClickDotted', payload);
}

function omdFindEntry(actions, key) {
  for (var i = 0; actions && i < actions.length; i++) {
    var entry = actions[i];
    if (!entry) { continue; }
    if (entry.id !== undefined && entry.id !== '' && (entry.id === key || entry.title === key)) { return entry; }
    var inner = omdFindEntry(entry.items, key);
    if (inner) { return inner; }
  }
  return null;
}

// Picks an entry (by command identifier or title) of the menu the host sent, for the objects
// the menu was opened for. args: { Name: Value, ... } for the command.
function userPickMenuEntry(key, args) {
  if (!omdState.menu || !omdState.menu.flat || !omdState.menu.flat.actions) {
    throw new Error('no context menu is open');
  }
  var found = null;
  var perObject = omdState.menu.flat.actions;
  for (var i = 0; i < perObject.length && !found; i++) {
    if (perObject[i]) { found = omdFindEntry(perObject[i].actions, key); }
  }
  if (!found) {
    throw new Error('the menu offers no entry ' + key);
  }
  if (found.disabled === true) {
    throw new Error('the menu entry ' + key + ' is disabled');
  }
  var argList = [];
  if (args) {
    for (var name in args) {
      if (Object.prototype.hasOwnProperty.call(args, name)) { argList.push({ Name: name, Value: String(args[name]) }); }
    }
  }
  var payload = { action: found.id, objectIds: omdState.menuObjects.slice(0), Args: argList };
  omdState.menu = null;
  omdBridge.postJson('onCtxMenuClick', payload);
}

// Runs a host command on objects directly, as a menu entry of the page's own would.
function userRunCommand(headerId, ids, args) {
  var argList = [];
  if (args) {
    for (var name in args) {
      if (Object.prototype.hasOwnProperty.call(args, name)) { argList.push({ Name: name, Value: String(args[name]) }); }
    }
  }
  omdBridge.postJson('onCtxMenuClick', { action: String(headerId), objectIds: omdList(ids), Args: argList });
}

// Selects objects in the host: through the panel's selector ('notify', the default) or
// straight into the current selection ('direct'). An id may be { id, session_object: true }.
function userSelectInHost(ids, mode) {
  omdBridge.postJson(mode === 'direct' ? 'onAddToCSODirect' : 'onAddToCSO', omdSelectionPayload(ids));
}

// The OK button: the host runs the page's operation `name` and waits up to timeoutMs.
function userConfirmOperation(name, timeoutMs, onDone) {
  var request = {
    action: 'WebToWinAction_OnOKButton',
    data: { ExecuteSync: String(name), timeout: timeoutMs === undefined ? 10000 : timeoutMs }
  };
  if (onDone !== undefined) { request.onDone = String(onDone); }
  omdBridge.postJson('dispatchWinAction', request);
}

// Hands an operation's result straight to the host's post-treatment.
function userPostResult(result, onDone) {
  var request = { action: 'WebToWinAction_PostTreatment', data: result || {} };
  if (onDone !== undefined) { request.onDone = String(onDone); }
  omdBridge.postJson('dispatchWinAction', request);
}

// Any web-to-win action request.
function userDispatchWinAction(action, data, onDone) {
  var request = { action: action === undefined ? null : action };
  if (data !== undefined) { request.data = data; }
  if (onDone !== undefined) { request.onDone = String(onDone); }
  omdBridge.postJson('dispatchWinAction', request);
}

function userStartTransfer() {
  omdBridge.postPlain('transfer', 'transferStart');
}

// The objects cannot be worked on: the host shows the message and closes the panel.
function userReportInvalidSelection(message, severity) {
  omdBridge.postJson('invalidSelection', { severity: severity === undefined ? 'error' : String(severity), message: String(message === undefined ? '' : message) });
}

function userShowError(message, severity) {
  omdBridge.postJson('onDisplayErrorMessage', { severity: severity === undefined ? 'error' : String(severity), message: String(message === undefined ? '' : message) });
}

// Writes a text (or, with asLine, a line) to the host's output.
function userLog(text, asLine) {
  omdBridge.postPlain(asLine ? 'onLogLineToTRAMOXOUTPUT' : 'onLogToTRAMOXOUTPUT', text);
}

function userRetitle(title) {
  omdState.title = String(title);
  omdBridge.postJson('setNewDialogTitle', { data: { newTitle: String(title) } });
}

// The close button of the page.
function userClose() {
  omdBridge.postPlain('ClosePanel', '');
}

// The page goes away (unload).
function userLeavePage() {
  omdBridge.postPlain('pageClosed', '1');
}

// Announces the page as loaded again (what a reload of the page does).
function userAnnounceLoaded() {
  omdBridge.postRaw('pageLoaded');
}

// Posts a message text exactly as given.
function userPostRaw(text) {
  omdBridge.postRaw(text);
}

// ---------------------------------------------------------------------------------------------
// Rendering (only with a document)

function omdElement(tag, text, className) {
  var element = document.createElement(tag);
  if (text !== undefined) { element.appendChild(document.createTextNode(String(text))); }
  if (className) { element.className = className; }
  return element;
}

function omdButton(label, action) {
  var button = omdElement('button', label);
  button.onclick = function () {
    try { action(); } catch (e) { if (typeof console !== 'undefined') { console.log(String(e)); } }
  };
  return button;
}

function omdRenderMenu(container) {
  if (!omdState.menu || !omdState.menu.flat || !omdState.menu.flat.actions) { return; }
  var list = omdElement('ul', undefined, 'omd-menu');
  var perObject = omdState.menu.flat.actions;
  for (var i = 0; i < perObject.length; i++) {
    var actions = perObject[i] ? perObject[i].actions : null;
    for (var j = 0; actions && j < actions.length; j++) {
      (function (entry) {
        var row = omdElement('li');
        var button = omdButton(entry.title, function () { userPickMenuEntry(entry.id); });
        if (entry.disabled === true) { button.disabled = true; }
        row.appendChild(button);
        list.appendChild(row);
      })(actions[j]);
    }
  }
  container.appendChild(list);
}

// The list of the items is the costly part of the page (three elements per item, a hundred
// thousand items and more): it is built again only when the items are new (every change
// replaces omdState.items), and otherwise stays in the document as it is, so that rendering
// after each posted message does not lay out every item again.
var omdShown = { items: null, list: null };

function omdItemList() {
  if (omdShown.list && omdShown.items === omdState.items) { return omdShown.list; }
  var list = omdElement('ul', undefined, 'omd-items');
  for (var i = 0; i < omdState.items.length; i++) {
    (function (item) {
      var row = omdElement('li');
      row.appendChild(omdElement('span', item.name + ' (' + item.physicalId + ')'));
      row.appendChild(omdButton('Select', function () { userSelectInHost(item.physicalId); }));
      row.appendChild(omdButton('...', function () { userOpenContextMenu(item.physicalId); }));
      list.appendChild(row);
    })(omdState.items[i]);
  }
  omdShown.items = omdState.items;
  omdShown.list = list;
  return list;
}

function omdRender() {
  if (typeof document === 'undefined' || !document.getElementById) { return; }
  var root = document.getElementById('omd-root');
  if (!root) { return; }
  var list = omdItemList();
  for (var child = root.firstChild; child;) {
    var next = child.nextSibling;
    if (child !== list) { root.removeChild(child); }
    child = next;
  }
  if (list.parentNode !== root) { root.appendChild(list); }
  root.insertBefore(omdElement('h1', omdState.widget || 'Lifecycle'), list);
  if (omdState.serverUrl !== null) { root.insertBefore(omdElement('p', 'Server: ' + omdState.serverUrl, 'omd-server'), list); }
  omdRenderMenu(root);
  var bar = omdElement('div', undefined, 'omd-actions');
  bar.appendChild(omdButton('Refresh', function () { userRefresh(); }));
  bar.appendChild(omdButton('Close', function () { userClose(); }));
  root.appendChild(bar);
  if (!omdBridge.hasHost()) {
    var outbox = omdElement('ol', undefined, 'omd-outbox');
    var sent = omdBridge.sentTexts();
    for (var k = 0; k < sent.length; k++) { outbox.appendChild(omdElement('li', sent[k])); }
    root.appendChild(outbox);
  }
}

// ---------------------------------------------------------------------------------------------
// Start

(function () {
  if (typeof location !== 'undefined' && location) {
    omdReadLocation(String(location.href !== undefined ? location.href : location));
  }
  var announce = function () {
    omdRender();
    omdBridge.postRaw('pageLoaded');
  };
  if (typeof window !== 'undefined' && typeof document !== 'undefined' && window.addEventListener &&
      document.readyState && document.readyState === 'loading') {
    window.addEventListener('DOMContentLoaded', announce);
  } else {
    announce();
  }
})();
