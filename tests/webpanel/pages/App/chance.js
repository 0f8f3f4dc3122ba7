// What a document or worker reads of time and chance, twice, and once more from a timer and
// an animation frame, as one JSON-ready object.
function readings(done) {
  function once() {
    var values = new Uint32Array(2);
    crypto.getRandomValues(values);
    return {
      now: Date.now(), date: new Date().getTime(), performance: performance.now(), origin: performance.timeOrigin,
      formatted: new Intl.DateTimeFormat().format(), zone: Intl.DateTimeFormat().resolvedOptions().timeZone,
      locale: Intl.DateTimeFormat().resolvedOptions().locale, random: Math.random(), values: [values[0], values[1]],
      uuid: crypto.randomUUID ? crypto.randomUUID() : 'none'
    };
  }
  var r = { first: once(), second: once() };
  setTimeout(function () {
    r.timer = performance.now();
    if (typeof requestAnimationFrame === 'function') {
      requestAnimationFrame(function (at) { r.frame = at; done(r); });
    } else {
      done(r);
    }
  }, 250);
}
