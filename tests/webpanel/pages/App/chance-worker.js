importScripts('chance.js');
readings(function (r) { postMessage(r); });
