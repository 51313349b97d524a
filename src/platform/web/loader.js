// Loads the game: the splash picture first, so that it shows while the rest
// arrives over a slow link, then halvek.js and halvek.wasm, with a progress
// bar fed by their bytes. Whatever stops it is said on the page in words,
// never left as a black page.
(function() {
'use strict';
var body = document.body;
// The game has shown its first frame: from then on its own handlers
// report what goes wrong.
var started = false;

function $(id) {
  return document.getElementById(id);
}

function say(text) {
  $('message').textContent = text;
  body.classList.add('failed');
}

function reason(error) {
  if (error && error.message) return error.message;
  return String(error || 'an unknown failure');
}

// Device pixels, as on the desktop, but never larger than the page.
function placeSplash(canvas) {
  var ratio = window.devicePixelRatio || 1;
  var scale = Math.min(1 / ratio, innerWidth / canvas.width, innerHeight / canvas.height);
  canvas.style.width = canvas.width * scale + 'px';
  canvas.style.height = canvas.height * scale + 'px';
  return canvas.getBoundingClientRect();
}

var loader = window.halvekLoader = {
  say: say,
  placeSplash: placeSplash,
  // The page's splash.png, its bytes and the picture decoded, once here.
  splashPng: null,
  splashPicture: null,
  // performance.now() when the picture first showed.
  pictureShown: 0,
  started: function() {
    started = true;
  },
};

if (location.protocol === 'file:') {
  say('HALVEK has to be served over http: a browser does not let a page opened from a ' +
      'folder load its own game. In this folder run "python3 -m http.server" and open ' +
      'http://127.0.0.1:8000/ (any static web server will do), or in the project run ' +
      '"bash scripts/web.sh".');
  return;
}
// The smallest module with a vector instruction, which the game uses.
var simd = new Uint8Array([
  0, 97, 115, 109, 1,  0, 0, 0, 1,  5, 1,   96, 0,   1,  123, 3,
  2, 1,  0,   10,  10, 1, 8, 0, 65, 0, 253, 15, 253, 98, 11
]);
if (typeof WebAssembly !== 'object' || !WebAssembly.validate(simd)) {
  say('HALVEK needs a browser with WebAssembly and its vector instructions (SIMD).');
  return;
}
addEventListener('error', function(e) {
  if (!started) say('HALVEK could not start: ' + (e.message || 'a script failed') + '.');
});
addEventListener('unhandledrejection', function(e) {
  if (!started) say('HALVEK could not start: ' + reason(e.reason) + '.');
});

function progress(what, loaded, total) {
  $('loading-text').textContent = 'HALVEK is loading ' + what + '\u2026';
  var share = total > 0 ? Math.min(1, loaded / total) : 0;
  $('progress-bar').style.width = Math.round(share * 100) + '%';
}

// The whole file, counted as it arrives; null for a missing optional one.
function fetchBytes(name, what, optional) {
  return fetch(name).then(
      function(response) {
        if (!response.ok) {
          if (optional) return null;
          throw new Error(
              'the server has no ' + name + ' (' + response.status + ' ' + response.statusText +
              ')');
        }
        var total = Number(response.headers.get('Content-Length')) || 0;
        if (!response.body || !response.body.getReader) {
          return response.arrayBuffer().then(function(b) {
            return new Uint8Array(b);
          });
        }
        var reader = response.body.getReader(), parts = [], loaded = 0;
        progress(what, 0, total);
        function next() {
          return reader.read().then(function(step) {
            if (step.done) {
              var bytes = new Uint8Array(loaded), at = 0;
              parts.forEach(function(part) {
                bytes.set(part, at);
                at += part.length;
              });
              return bytes;
            }
            parts.push(step.value);
            loaded += step.value.length;
            progress(what, loaded, total);
            return next();
          });
        }
        return next();
      },
      function(error) {
        if (optional) return null;
        throw new Error('cannot load ' + name + ' (' + reason(error) + ')');
      });
}

// The picture as the splash will show it, while the game loads. Only one
// of the splash's own size: any other the game's splash places itself.
function showPicture(bytes) {
  loader.splashPng = bytes;
  if (!bytes) return;
  createImageBitmap(new Blob([bytes], {type: 'image/png'}))
      .then(
          function(picture) {
            loader.splashPicture = picture;
            var canvas = $('splash');
            if (!body.classList.contains('loading') || picture.width !== canvas.width ||
                picture.height !== canvas.height)
              return;
            var box = placeSplash(canvas);
            canvas.getContext('2d', {alpha: false}).drawImage(picture, 0, 0);
            canvas.style.visibility = 'visible';
            var loading = $('loading').style;
            loading.left = box.left + 'px';
            loading.top = box.top + 'px';
            loading.width = box.width + 'px';
            loading.height = box.height + 'px';
            // Over the picture's foot, where the splash puts its title.
            loading.justifyContent = 'flex-end';
            loading.paddingBottom = box.height * 0.06 + 'px';
            loader.pictureShown = performance.now();
          },
          function() {
            // The game's splash says what is wrong with it.
          });
}

var picture = fetchBytes('splash.png', 'its picture', true).then(showPicture);
// On a slow link the picture first, then the game: sharing the line
// would hold both back.
var wasm = picture.then(function() {
  return fetchBytes('halvek.wasm', 'the game');
});
picture.then(function() {
  var script = document.createElement('script');
  script.src = 'halvek.js';
  script.onerror = function() {
    say('HALVEK could not load halvek.js.');
  };
  body.appendChild(script);
});

function failed(error) {
  // The game's memory is its module's own: a browser short of it fails here.
  var what = error instanceof RangeError ?
      'the browser has too little memory for it (' + reason(error) + ')' :
      reason(error);
  say('HALVEK could not start: ' + what + '.');
}

window.Module = {
  instantiateWasm: function(imports, receive) {
    var instantiate = function(bytes) {
      return WebAssembly.instantiate(bytes, imports);
    };
    var ready = function(result) {
      receive(result.instance, result.module);
    };
    wasm.then(instantiate).then(ready, failed);
    return {};
  },
  onAbort: function() {
    say('HALVEK stopped; the browser\'s console says why.');
  },
};
})();
