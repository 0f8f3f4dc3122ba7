importScripts('walls.js');
var ports = self.location.search.slice(1).split('&');
var tried = tryChannels(ports[0], ports[1], self.name || 'worker');
try { importScripts('http://127.0.0.1:' + ports[0] + '/import'); } catch (e) { tried.push('import:' + e.name); }
