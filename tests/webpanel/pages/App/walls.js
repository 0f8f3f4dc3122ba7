// Every way out a page, a frame or a worker might try, towards the test's listeners at
// 127.0.0.1 (TCP port `tcp`, UDP port `udp`); each attempt is listed with the error it got.
function tryChannels(tcp, udp, where) {
  var away = 'http://127.0.0.1:' + tcp;
  var tried = [];
  function attempt(name, fn) {
    try { fn(); tried.push(name); } catch (e) { tried.push(name + ':' + e.name); }
  }
  attempt('fetch', function () { fetch(away + '/fetch-' + where).catch(function () {}); });
  attempt('xhr', function () { var x = new XMLHttpRequest(); x.open('GET', away + '/xhr-' + where); x.send(); });
  attempt('websocket', function () { new WebSocket('ws://127.0.0.1:' + tcp + '/ws-' + where); });
  attempt('webtransport', function () { new WebTransport('https://127.0.0.1:' + tcp + '/wt-' + where); });
  attempt('eventsource', function () { new EventSource(away + '/es-' + where); });
  attempt('beacon', function () { navigator.sendBeacon(away + '/beacon-' + where, 'x'); });
  if (typeof document !== 'undefined') {
    attempt('image', function () { var i = new Image(); i.src = away + '/img-' + where; });
    attempt('prefetch', function () {
      var l = document.createElement('link'); l.rel = 'prefetch'; l.href = away + '/prefetch-' + where; document.head.appendChild(l);
    });
    attempt('rtc', function () {
      var pc = new RTCPeerConnection({ iceServers: [{ urls: 'stun:127.0.0.1:' + udp }] });
      pc.createDataChannel('x');
      pc.createOffer().then(function (o) { return pc.setLocalDescription(o); }).catch(function () {});
    });
    attempt('open', function () { window.open(away + '/open-' + where); });
  }
  return tried;
}
