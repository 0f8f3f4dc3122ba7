/*
 * Test page of the web-to-win actions (ES5). The host calls executeWebActionSync(name);
 * the test decides beforehand what the call does with testAnswerWith, testThrow,
 * testAnswerLater or testNeverAnswer, and reads back what the page received with
 * testReport(), and makes the page post a message to the host with post(text), at once, or
 * with testPostWhileRunning(text) while executeWebActionSync runs. A value of the page is only
 * ever passed as data.
 */
var testState = {
  mode: 'value',     // value | throw | later | never
  answer: '{}',      // the text answered (mode value and later)
  error: '',         // the message thrown (mode throw)
  delayMs: 0,        // how long the page takes (mode later)
  received: [],      // the names executeWebActionSync was called with, in order
  completions: [],   // the names dispatchWebAction was called with, in order
  postsWhileRunning: [],  // texts posted by the next executeWebActionSync, before it answers
  injected: false    // set only by code that a crafted name would run
};

function testAnswerWith(text) { testState.mode = 'value'; testState.answer = text; }
function testThrow(message) { testState.mode = 'throw'; testState.error = message; }
function testAnswerLater(text, delayMs) {
  testState.mode = 'later';
  testState.answer = text;
  testState.delayMs = delayMs;
}
function testNeverAnswer() { testState.mode = 'never'; }
function testPostWhileRunning(text) { testState.postsWhileRunning.push(String(text)); }

function testReport() {
  return JSON.stringify({ received: testState.received, completions: testState.completions,
                          injected: testState.injected });
}

function executeWebActionSync(name) {
  testState.received.push(name);
  var posts = testState.postsWhileRunning;
  testState.postsWhileRunning = [];
  for (var i = 0; i < posts.length; i++) {
    zelHost.postMessage(posts[i]);
  }
  if (testState.mode === 'throw') {
    throw new Error(testState.error);
  }
  if (testState.mode === 'never') {
    return { then: function () {} };
  }
  if (testState.mode === 'later') {
    var text = testState.answer;
    var delay = testState.delayMs;
    return { then: function (resolve) { setTimeout(function () { resolve(text); }, delay); } };
  }
  return testState.answer;
}

function dispatchWebAction(name) {
  testState.completions.push(name);
}

function post(text) {
  zelHost.postMessage(String(text));
}
