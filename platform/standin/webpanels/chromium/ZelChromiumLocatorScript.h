// The functions by which a Chromium page's scripts find and describe the elements of a
// document as a person sees them (ZelWebDocument.h's locators): the document script of the
// actions spliced them in, and so does the capture of a person's actions, which writes each
// action by the locator that finds its element (ZelChromiumEnvironment.cpp). They read the
// `document` of their scope and define slice, norm, textOf, describe, shown,
// disabled, roleOf, nameOf, exposed, locate (a locator {kind, value, name, exact}: the
// elements, or null for a selector that is not valid CSS), checkable, checkedOf, radio,
// hasValue, editable.
#pragma once

#include <string_view>

namespace zelchromium {

// Finds elements by filtering the live document on each call, so nothing is cached between
// lookups. A CSS locator goes straight to querySelectorAll. The other kinds filter the body and
// its descendants, less the tags in SKIPPED, by test id, by whitespace-normalised text, or by role
// and name. Any kind other than css, testId and text is taken as a role. Only that last path asks
// exposed, so the others can return hidden elements, and a caller that needs a visible one must
// check shown itself. Results are plain arrays, and null is kept apart from an empty array.
inline constexpr std::string_view kLocatorFunctions = R"JS(  var slice = Array.prototype.slice;
  function norm(s) { return String(s === null || s === undefined ? '' : s).replace(/\s+/g, ' ').trim(); }
  var BUTTON_INPUTS = { button: 1, submit: 1, reset: 1 };
  var TEXT_INPUTS = { text: 1, search: 1, email: 1, url: 1, tel: 1, password: 1, number: 1, date: 1, time: 1,
                      'datetime-local': 1, month: 1, week: 1 };
  function typeOf(el) { return (el.getAttribute('type') || 'text').toLowerCase(); }
  var SKIPPED = { HEAD: 1, SCRIPT: 1, STYLE: 1, TEMPLATE: 1, NOSCRIPT: 1, TITLE: 1, META: 1, LINK: 1, HTML: 1 };
  // The text a person reads in it: its text nodes, not those of scripts and styles.
  function rawText(node) {
    if (node.nodeType === 3) { return node.nodeValue; }
    if (node.nodeType !== 1 || SKIPPED[node.tagName]) { return ''; }
    var parts = [];
    for (var c = node.firstChild; c; c = c.nextSibling) { parts.push(rawText(c)); }
    return parts.join('');
  }
  function textOf(el) {
    if (el.tagName === 'INPUT' && BUTTON_INPUTS[typeOf(el)]) { return norm(el.value); }
    return norm(rawText(el));
  }
  function describe(el) {
    if (!el || !el.tagName) { return 'nothing'; }
    var d = '<' + el.tagName.toLowerCase();
    if (el.id) { d += '#' + el.id; }
    var classes = typeof el.className === 'string' ? norm(el.className) : '';
    if (classes) { d += '.' + classes.split(' ').join('.'); }
    var id = el.getAttribute('data-testid');
    if (id !== null) { d += ' data-testid="' + id + '"'; }
    var t = textOf(el);
    if (t) { d += ' "' + (t.length > 40 ? t.slice(0, 39) + '\u2026' : t) + '"'; }
    return d + '>';
  }
  function described(list) {
    var d = list.slice(0, 3).map(describe).join(', ');
    return list.length > 3 ? d + ', ...' : d;
  }
  function shown(el) {
    if (!el.isConnected) { return false; }
    if (el.tagName === 'OPTION') { var s = el.closest('select'); return s ? shown(s) : false; }
    var r = el.getBoundingClientRect();
    if (!(r.width > 0 && r.height > 0)) { return false; }
    if (typeof el.checkVisibility === 'function') { return el.checkVisibility({ visibilityProperty: true }); }
    var style = getComputedStyle(el);
    return style.visibility !== 'hidden' && style.visibility !== 'collapse';
  }
  function disabled(el) {
    if (typeof el.matches === 'function' && el.matches(':disabled')) { return true; }
    var a = el.closest('[aria-disabled]');
    return a !== null && a.getAttribute('aria-disabled') === 'true';
  }
  function holds(text, wanted, exact) {
    return exact ? text === wanted : text.toLowerCase().indexOf(wanted.toLowerCase()) !== -1;
  }
  function everything() {
    var body = document.body;
    if (!body) { return []; }
    return [body].concat(slice.call(body.querySelectorAll('*'))).filter(function (el) { return !SKIPPED[el.tagName]; });
  }
  function roleOf(el) {
    var explicit = norm(el.getAttribute('role')).split(' ')[0];
    if (explicit) { return explicit.toLowerCase(); }
    var tag = el.tagName.toLowerCase();
    switch (tag) {
      case 'button': case 'summary': return 'button';
      case 'a': case 'area': return el.hasAttribute('href') ? 'link' : '';
      case 'input': {
        var type = typeOf(el);
        if (BUTTON_INPUTS[type] || type === 'image') { return 'button'; }
        if (type === 'checkbox' || type === 'radio') { return type; }
        if (type === 'range') { return 'slider'; }
        if (type === 'number') { return 'spinbutton'; }
        if (type === 'hidden' || type === 'file' || type === 'color') { return ''; }
        if (el.hasAttribute('list')) { return 'combobox'; }
        return type === 'search' ? 'searchbox' : 'textbox';
      }
      case 'textarea': return 'textbox';
      case 'select': return el.multiple || el.size > 1 ? 'listbox' : 'combobox';
      case 'option': return 'option';
      case 'h1': case 'h2': case 'h3': case 'h4': case 'h5': case 'h6': return 'heading';
      case 'ul': case 'ol': case 'menu': return 'list';
      case 'li': return 'listitem';
      case 'img': return el.getAttribute('alt') === '' ? 'presentation' : 'img';
      case 'table': return 'table';
      case 'tr': return 'row';
      case 'td': return 'cell';
      case 'th': return 'columnheader';
      case 'thead': case 'tbody': case 'tfoot': return 'rowgroup';
      case 'dialog': return 'dialog';
      case 'nav': return 'navigation';
      case 'main': return 'main';
      case 'form': return 'form';
      case 'fieldset': return 'group';
      case 'progress': return 'progressbar';
      case 'hr': return 'separator';
      case 'article': return 'article';
      case 'aside': return 'complementary';
      case 'output': return 'status';
      case 'header': return el.closest('article, aside, main, nav, section') ? '' : 'banner';
      case 'footer': return el.closest('article, aside, main, nav, section') ? '' : 'contentinfo';
      case 'section': return el.hasAttribute('aria-label') || el.hasAttribute('aria-labelledby') ? 'region' : '';
    }
    return '';
  }
  var NAMED_BY_CONTENT = { button: 1, link: 1, heading: 1, cell: 1, columnheader: 1, rowheader: 1, option: 1,
                           checkbox: 1, radio: 1, 'switch': 1, tab: 1, menuitem: 1, menuitemcheckbox: 1,
                           menuitemradio: 1, treeitem: 1, tooltip: 1, row: 1 };
  function nameOf(el, role) {
    var ids = norm(el.getAttribute('aria-labelledby'));
    if (ids) {
      var parts = ids.split(' ').map(function (id) { var n = document.getElementById(id); return n ? textOf(n) : ''; });
      var joined = norm(parts.join(' '));
      if (joined) { return joined; }
    }
    var label = norm(el.getAttribute('aria-label'));
    if (label) { return label; }
    var tag = el.tagName;
    if (tag === 'INPUT' && (BUTTON_INPUTS[typeOf(el)])) { return norm(el.value); }
    if (tag === 'INPUT' && typeOf(el) === 'image') { return norm(el.getAttribute('alt')); }
    if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') {
      var labels = el.labels ? slice.call(el.labels).map(function (l) { return rawText(l); }).join(' ') : '';
      return norm(labels) || norm(el.getAttribute('title')) || norm(el.getAttribute('placeholder'));
    }
    if (tag === 'IMG' || tag === 'AREA') { return norm(el.getAttribute('alt')) || norm(el.getAttribute('title')); }
    if (NAMED_BY_CONTENT[role]) { return textOf(el) || norm(el.getAttribute('title')); }
    return norm(el.getAttribute('title'));
  }
  function exposed(el) { return shown(el) && el.closest('[aria-hidden="true"]') === null; }
  function locate(l) {
    if (l.kind === 'css') {
      try { return slice.call(document.querySelectorAll(l.value)); } catch (e) { return null; }
    }
    if (l.kind === 'testId') {
      return everything().filter(function (el) { return el.getAttribute('data-testid') === l.value; });
    }
    if (l.kind === 'text') {
      var wanted = norm(l.value);
      var matched = everything().filter(function (el) { return holds(textOf(el), wanted, l.exact); });
      var set = new Set(matched);
      // The innermost: an element whose child holds the text gives way to that child.
      return matched.filter(function (el) { return !slice.call(el.children).some(function (c) { return set.has(c); }); });
    }
    var role = l.value.toLowerCase(), name = norm(l.name);
    return everything().filter(function (el) {
      return roleOf(el) === role && exposed(el) && (name === '' || holds(nameOf(el, role), name, l.exact));
    });
  }
  function checkable(el) {
    if (el.tagName === 'INPUT') { var t = typeOf(el); return t === 'checkbox' || t === 'radio'; }
    var r = roleOf(el);
    return r === 'checkbox' || r === 'radio' || r === 'switch' || r === 'menuitemcheckbox' || r === 'menuitemradio';
  }
  function checkedOf(el) {
    if (el.tagName === 'INPUT') { return el.checked === true; }
    return el.getAttribute('aria-checked') === 'true';
  }
  function radio(el) { return el.tagName === 'INPUT' ? typeOf(el) === 'radio' : /radio/.test(roleOf(el)); }
  function hasValue(el) { return el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT'; }
  function editable(el) {
    if (el.tagName === 'TEXTAREA') { return true; }
    if (el.tagName === 'INPUT') { return TEXT_INPUTS[typeOf(el)] === 1; }
    return el.isContentEditable === true;
  }
)JS";

}  // namespace zelchromium
