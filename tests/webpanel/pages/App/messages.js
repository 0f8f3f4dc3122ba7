// Posts two texts while the document loads: one plain, one beyond ASCII.
zelHost.postMessage('first=' + document.readyState);
zelHost.postMessage('second=\u00e9\u20ac\ud83d\ude00');
