// The page's side of the web backend (see web_page.h): the game canvas, the
// splash canvas, the touch controls, toolbar and game pads, the sound over
// Web Audio, and what the browser tests read. loader.js has already run.
//
// Query parameters, for the tests and measurements only:
//   ?tap=1          records every sample handed to Web Audio (HalvekPage.tap)
//   ?stats=1        records the time of every frame (HalvekPage.frames)
//   ?audio=sources  scheduled buffer sources even where an AudioWorklet exists

var HalvekWebLibrary = {
  $HalvekPage__deps: ['$HalvekTap', '$HalvekAudio', '$HalvekUi'],
  $HalvekPage__postset: 'HalvekPage.init();',
  $HalvekPage: {
    params: null,
    gameContext: null,
    image: null,
    imagePixels: 0,
    splashOpen: false,
    // When things first reached the screen, in performance.now() time.
    marks: {splash: 0, splashPicture: 0, splashClosed: 0, firstFrame: 0},
    // Frames shown so far.
    presents: 0,
    tap: null,
    frames: null,

    init: function() {
      HalvekPage.params = new URLSearchParams(location.search);
      if (HalvekPage.params.get('tap') === '1') HalvekPage.tap = HalvekTap.create();
      if (HalvekPage.params.get('stats') === '1')
        HalvekPage.frames = {times: new Float64Array(1 << 16), count: 0};
      // Browsers start sound only after a user gesture: the first key or
      // click anywhere on the page starts the stream.
      ['keydown', 'mousedown', 'pointerdown', 'touchend'].forEach(function(type) {
        addEventListener(type, HalvekAudio.gesture, true);
      });
      document.addEventListener('visibilitychange', HalvekAudio.visibility);
      HalvekUi.init();
      Module['halvek'] = HalvekPage;
      Module['halvekAudio'] = HalvekAudio;
    },

    // loading, then splash, then game: what the page shows around it.
    phase: function(name) {
      var list = document.body.classList;
      list.remove('loading', 'splash', 'game');
      list.add(name);
      HalvekUi.layout();
    },

    css: function(color) {
      return '#' + (0x1000000 + (color & 0xFFFFFF)).toString(16).slice(1);
    },
  },

  // ---- around the game: touch controls, toolbar, game pads ----
  $HalvekUi__deps: ['halvek_page_control', '$HalvekAudio'],
  $HalvekUi: {
    // The touch controls show: the screen is touched, and no keyboard or pad
    // has been used since.
    touchMode: false,
    padMode: false,
    // Each touch by its identifier: the control under it (THalvekControl), or -1.
    touches: {},
    held: [false, false, false, false, false, false],
    idleTimer: 0,
    wakeLock: null,
    wakeAsked: false,
    // A game is being played (not the title or game-over screen).
    playing: false,

    init: function() {
      var ui = HalvekUi, body = document.body;
      ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function(type) {
        addEventListener(type, ui.touch, {passive: false, capture: true});
      });
      addEventListener('keydown', ui.key, true);
      addEventListener('mousemove', ui.awake, true);
      addEventListener('resize', ui.layout);
      addEventListener('blur', ui.letGo);
      document.addEventListener('visibilitychange', function() {
        if (document.visibilityState !== 'visible') ui.letGo();
        ui.wake();
      });
      var full = document.getElementById('fullscreen');
      if (!document.fullscreenEnabled) body.classList.add('no-fullscreen');
      full.addEventListener('click', function() {
        if (document.fullscreenElement) {
          document.exitFullscreen().catch(function() {});
        } else {
          document.documentElement.requestFullscreen().catch(function() {});
        }
      });
      document.getElementById('sound').addEventListener('click', function() {
        HalvekAudio.setMuted(!HalvekAudio.muted);
      });
      document.getElementById('help-button').addEventListener('click', function() {
        ui.showHelp(!body.classList.contains('show-help'));
      });
      if (matchMedia('(pointer: coarse)').matches) ui.setTouch(true);
      ui.awake();
    },

    showHelp: function(on) {
      document.body.classList.toggle('show-help', on);
      document.getElementById('help-button').setAttribute('aria-expanded', on ? 'true' : 'false');
    },

    setTouch: function(on) {
      var ui = HalvekUi;
      if (ui.touchMode === on) return;
      ui.touchMode = on;
      document.body.classList.toggle('touch', on);
      if (!on) ui.letGo();
      ui.layout();
      ui.wake();
    },

    // Keys: M turns the sound on and off; any key puts the touch controls
    // away and the toolbar to rest.
    key: function(e) {
      var ui = HalvekUi;
      if (e.key === 'Shift' || e.key === 'Alt' || e.key === 'Meta') return;
      ui.setTouch(false);
      if (document.body.classList.contains('game')) ui.rest();
      if ((e.key === 'm' || e.key === 'M') && !e.ctrlKey && !e.altKey && !e.metaKey && !e.repeat) {
        HalvekAudio.setMuted(!HalvekAudio.muted);
      } else {
        ui.showHelp(false);
      }
    },

    // The toolbar shows while the mouse moves, and rests after a while.
    awake: function() {
      var ui = HalvekUi;
      document.body.classList.remove('idle');
      clearTimeout(ui.idleTimer);
      ui.idleTimer = setTimeout(ui.rest, 3000);
    },

    rest: function() {
      var body = document.body;
      if (!HalvekUi.touchMode && body.classList.contains('game') &&
          !body.classList.contains('show-help'))
        body.classList.add('idle');
    },

    controlAt: function(x, y) {
      var e = document.elementFromPoint(x, y);
      var control = e && e.closest ? e.closest('[data-control]') : null;
      return control ? Number(control.getAttribute('data-control')) : -1;
    },

    // Every touch on the controls or the picture: a control is held while any
    // touch is on it, and a finger may slide from one arrow to the next.
    touch: function(e) {
      var ui = HalvekUi, game = document.body.classList.contains('game');
      ui.setTouch(true);
      if (!game) return;
      var ours = false;
      for (var i = 0; i < e.changedTouches.length; ++i) {
        var t = e.changedTouches[i], id = t.identifier;
        if (e.type === 'touchstart') {
          var control = ui.controlAt(t.clientX, t.clientY);
          if (control < 0 && t.target.id === 'canvas') control = 5;  // kControlPicture
          if (control < 0) continue;
          ui.touches[id] = control;
          ours = true;
        } else if (ui.touches[id] !== undefined) {
          ours = true;
          if (e.type !== 'touchmove') {
            delete ui.touches[id];
          } else if (ui.touches[id] !== 5) {
            ui.touches[id] = ui.controlAt(t.clientX, t.clientY);
          }
        }
      }
      if (!ours) return;
      // No mouse events made up from it, no zoom, no scrolling.
      e.preventDefault();
      ui.sync();
    },

    letGo: function() {
      HalvekUi.touches = {};
      HalvekUi.sync();
    },

    sync: function() {
      var ui = HalvekUi, now = [false, false, false, false, false, false];
      for (var id in ui.touches)
        if (ui.touches[id] >= 0) now[ui.touches[id]] = true;
      var buttons = document.querySelectorAll('#touch [data-control]');
      for (var c = 0; c < now.length; ++c) {
        if (now[c] === ui.held[c]) continue;
        ui.held[c] = now[c];
        _halvek_page_control(c, now[c] ? 1 : 0);
      }
      for (var b = 0; b < buttons.length; ++b) {
        var n = Number(buttons[b].getAttribute('data-control'));
        buttons[b].classList.toggle('held', ui.held[n]);
      }
    },

    // Where the picture and the controls go. Without touch the canvas is the
    // page. With touch, in landscape the controls take the side bars (made
    // wide enough for them), in portrait the picture takes the top and the
    // controls the rest.
    layout: function() {
      var ui = HalvekUi, canvas = document.getElementById('canvas').style;
      var dpad = document.getElementById('dpad').style,
          fire = document.getElementById('fire').style;
      var bar = document.getElementById('bar').style;
      if (!ui.touchMode) {
        canvas.left = canvas.top = canvas.width = canvas.height = '';
        bar.left = bar.top = bar.right = '';
        return;
      }
      var w = innerWidth, h = innerHeight, cell, fireSize, x, y, gw, gh;
      if (w >= h) {
        // The bars a 4:3 picture leaves, or enough for a pad of 46-pixel arrows.
        var side = Math.floor(Math.max((w - h * 4 / 3) / 2, 150));
        gw = w - 2 * side;
        gh = h;
        x = side;
        y = 0;
        cell = Math.floor(Math.min(64, (side - 12) / 3, h / 5));
        fireSize = Math.floor(Math.min(side - 24, h * 0.36, 130));
        dpad.left = Math.floor((side - 3 * cell) / 2) + 'px';
        dpad.top = Math.floor(h * 0.62 - 1.5 * cell) + 'px';
        fire.left = Math.floor(w - side + (side - fireSize) / 2) + 'px';
        fire.top = Math.floor(h * 0.62 - fireSize / 2) + 'px';
        bar.left = w - side + 8 + 'px';
        bar.right = 'auto';
        bar.top = '8px';
      } else {
        var below = Math.max(h - Math.floor(w * 3 / 4), Math.min(220, h * 0.4));
        gw = w;
        gh = Math.floor(h - below);
        x = 0;
        y = 0;
        cell = Math.floor(Math.min(64, (below - 60) / 3, w / 7));
        fireSize = Math.floor(Math.min(w * 0.32, below - 70, 130));
        var middle = gh + 52 + (below - 52) / 2;
        dpad.left = '16px';
        dpad.top = Math.floor(middle - 1.5 * cell) + 'px';
        fire.left = Math.floor(w - 16 - fireSize) + 'px';
        fire.top = Math.floor(middle - fireSize / 2) + 'px';
        bar.left = 'auto';
        bar.right = '8px';
        bar.top = gh + 8 + 'px';
      }
      canvas.left = x + 'px';
      canvas.top = y + 'px';
      canvas.width = gw + 'px';
      canvas.height = gh + 'px';
      document.getElementById('dpad').style.setProperty('--cell', cell + 'px');
      fire.width = fire.height = fireSize + 'px';
    },

    // The screen stays on while touch or a pad plays, as no key presses
    // tell the system that someone is there.
    wake: function() {
      var ui = HalvekUi;
      var want =
          ui.playing && (ui.touchMode || ui.padMode) && document.visibilityState === 'visible';
      if (want && !ui.wakeLock && !ui.wakeAsked && navigator.wakeLock) {
        ui.wakeAsked = true;
        navigator.wakeLock.request('screen').then(
            function(lock) {
              ui.wakeAsked = false;
              ui.wakeLock = lock;
              lock.addEventListener('release', function() {
                ui.wakeLock = null;
              });
            },
            function() {
              ui.wakeAsked = false;
            });
      } else if (!want && ui.wakeLock) {
        ui.wakeLock.release().catch(function() {});
        ui.wakeLock = null;
      }
    },

    // Pads with the standard mapping, read once a frame: d-pad 12 to 15,
    // A 0, Back 8, Start 9, the left stick on axes 0 and 1.
    readPads: function(words, max) {
      if (!navigator.getGamepads) return 0;
      var pads = navigator.getGamepads(), n = 0, used = false;
      var bits = [[12, 1], [13, 2], [14, 4], [15, 8], [0, 16], [9, 32], [8, 64]];
      for (var i = 0; i < pads.length && n < max; ++i) {
        var pad = pads[i];
        if (!pad || !pad.connected || pad.mapping !== 'standard') continue;
        var word = 0;
        bits.forEach(function(b) {
          var button = pad.buttons[b[0]];
          if (button && button.pressed) word |= b[1];
        });
        var sx = Math.max(-32768, Math.min(32767, Math.round((pad.axes[0] || 0) * 32767)));
        var sy = Math.max(-32768, Math.min(32767, Math.round((pad.axes[1] || 0) * 32767)));
        var at = (words >> 2) + 3 * n;
        HEAP32[at] = word;
        HEAP32[at + 1] = sx;
        HEAP32[at + 2] = sy;
        if (word || Math.abs(sx) > 16384 || Math.abs(sy) > 16384) used = true;
        ++n;
      }
      var ui = HalvekUi;
      if (used && !ui.padMode) {
        ui.padMode = true;
        ui.setTouch(false);
        ui.wake();
      }
      return n;
    },
  },

  // ---- the test tap: every sample handed to Web Audio, in order ----
  $HalvekTap: {
    create: function() {
      return {
        // Two minutes of sound; the tests need far less.
        samples: new Int16Array(22050 * 120),
        count: 0,
        // Which of the game's buffers each write came from, and its generation.
        buffers: [],
        generations: [],
        // From the player: samples played, and silent samples played while
        // the stream was running dry.
        played: 0,
        starved: 0,
        // The most the player had played past a buffer's end by the time the
        // page took it back for refilling, in samples: how near the page
        // came to letting the stream run dry.
        longestLag: 0,
        record: function(pointer, generation, samples) {
          this.buffers.push(pointer);
          this.generations.push(generation);
          var n = Math.min(samples.length, this.samples.length - this.count);
          this.samples.set(samples.subarray(0, n), this.count);
          this.count += n;
        },
        // Samples from start on, as base64 of 16-bit little-endian values.
        read: function(start, count) {
          var end = Math.min(this.count, start + count);
          var bytes = new Uint8Array(this.samples.buffer, start * 2, Math.max(0, end - start) * 2);
          var text = '';
          for (var i = 0; i < bytes.length; i += 0x8000)
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
          return btoa(text);
        },
      };
    },
  },

  // ---- the sound: four buffers of the game's, played in order ----
  $HalvekAudio__deps: ['$HalvekPage'],
  $HalvekAudio: {
    context: null,
    // 'worklet' (an AudioWorklet plays the queue), 'sources' (each buffer
    // scheduled as an AudioBufferSourceNode), or '' before the first open.
    mode: '',
    node: null,
    // The game's current stream; buffers of an older one are not played.
    generation: 0,
    pending: [],
    spare: [],
    gestured: false,
    // No context at the game's rate could be had; none is tried again.
    unavailable: false,
    rate: 22050,
    // The scheduled sources, oldest first, and the frame the next one starts at.
    sources: [],
    spareBuffers: [],
    nextFrame: 0,
    running: false,
    // Everything goes out through gain, which mutes.
    gain: null,
    muted: false,

    setMuted: function(muted) {
      HalvekAudio.muted = muted;
      if (HalvekAudio.gain) HalvekAudio.gain.gain.value = muted ? 0 : 1;
      var button = document.getElementById('sound');
      button.setAttribute('aria-pressed', muted ? 'false' : 'true');
      button.setAttribute('aria-label', muted ? 'Sound off' : 'Sound on');
    },

    gesture: function() {
      HalvekAudio.gestured = true;
      var context = HalvekAudio.context;
      if (context && context.state === 'suspended') context.resume();
    },

    // A hidden page runs no frames, so the game stands still; its sound
    // waits with it.
    visibility: function() {
      var context = HalvekAudio.context;
      if (!context) return;
      if (document.visibilityState === 'hidden') {
        if (context.state === 'running') context.suspend();
      } else if (HalvekAudio.gestured && context.state === 'suspended') {
        context.resume();
      }
    },

    open: function(rate) {
      if (HalvekAudio.context) return 1;
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context || HalvekAudio.unavailable) return 0;
      var context = null;
      try {
        context = new Context({sampleRate: rate, latencyHint: 'interactive'});
      } catch (e) {
        context = null;  // none at that rate
      }
      // The stream is not resampled: a browser that cannot run at our rate
      // plays nothing.
      if (!context || context.sampleRate !== rate) {
        if (context) context.close();
        HalvekAudio.unavailable = true;
        return 0;
      }
      HalvekAudio.context = context;
      HalvekAudio.rate = rate;
      HalvekAudio.gain = context.createGain();
      HalvekAudio.gain.connect(context.destination);
      HalvekAudio.setMuted(HalvekAudio.muted);
      var worklet = HalvekPage.params.get('audio') !== 'sources' && context.audioWorklet &&
          typeof AudioWorkletNode === 'function';
      if (worklet) {
        HalvekAudio.mode = 'worklet';
        context.audioWorklet.addModule('halvek-worklet.js')
            .then(
                function() {
                  var node = new AudioWorkletNode(
                      context, 'halvek-stream',
                      {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1]});
                  node.port.onmessage = HalvekAudio.played;
                  node.port.postMessage({reset: HalvekAudio.generation});
                  node.connect(HalvekAudio.gain);
                  HalvekAudio.node = node;
                  HalvekAudio.flush();
                },
                function() {
                  HalvekAudio.mode = 'sources';
                  HalvekAudio.flush();
                });
      } else {
        HalvekAudio.mode = 'sources';
      }
      if (HalvekAudio.gestured) context.resume();
      return 1;
    },

    write: function(generation, pointer, count) {
      var samples = HEAP16.subarray(pointer >> 1, (pointer >> 1) + count);
      if (HalvekPage.tap) HalvekPage.tap.record(pointer, generation, samples);
      var buffer = HalvekAudio.spare.pop();
      if (!buffer || buffer.length !== count) buffer = new Float32Array(count);
      for (var i = 0; i < count; ++i) buffer[i] = samples[i] / 32768;
      var item = {generation: generation, samples: buffer};
      if (HalvekAudio.mode === 'sources' || HalvekAudio.node) {
        HalvekAudio.send(item);
      } else {
        HalvekAudio.pending.push(item);
      }
    },

    flush: function() {
      var pending = HalvekAudio.pending;
      HalvekAudio.pending = [];
      pending.forEach(HalvekAudio.send);
    },

    // Once the way out is known: the worklet takes the samples' buffer over.
    send: function(item) {
      if (HalvekAudio.mode === 'sources') {
        HalvekAudio.schedule(item);
      } else {
        HalvekAudio.node.port.postMessage(item, [item.samples.buffer]);
      }
    },

    reset: function(generation) {
      HalvekAudio.generation = generation;
      HalvekAudio.pending = [];
      HalvekAudio.running = false;
      if (HalvekAudio.node) HalvekAudio.node.port.postMessage({reset: generation});
      var sources = HalvekAudio.sources;
      HalvekAudio.sources = [];
      sources.forEach(function(s) {
        s.node.onended = null;
        s.node.stop();
        HalvekAudio.spareBuffers.push(s.buffer);
      });
    },

    // The worklet has played its oldest buffer and hands the storage back.
    played: function(event) {
      var m = event.data;
      if (HalvekAudio.spare.length < 8) HalvekAudio.spare.push(m.samples);
      var tap = HalvekPage.tap;
      if (tap) {
        tap.played = m.played;
        tap.starved = m.starved;
        HalvekAudio.lag(m.ended);
      }
      _halvek_audio_done(m.generation);
    },

    lag: function(ended) {
      var tap = HalvekPage.tap,
          now = Math.round(HalvekAudio.context.currentTime * HalvekAudio.rate);
      tap.longestLag = Math.max(tap.longestLag, now - ended);
    },

    // Without a worklet: each buffer is a source node that starts exactly
    // where the one before it ends.
    schedule: function(item) {
      var context = HalvekAudio.context, rate = HalvekAudio.rate, count = item.samples.length;
      var buffer = HalvekAudio.spareBuffers.pop();
      if (!buffer || buffer.length !== count) buffer = context.createBuffer(1, count, rate);
      buffer.copyToChannel(item.samples, 0);
      if (HalvekAudio.spare.length < 8) HalvekAudio.spare.push(item.samples);
      var node = context.createBufferSource();
      node.buffer = buffer;
      node.connect(HalvekAudio.gain);
      // A buffer whose time has passed: the stream ran dry, and starts
      // again a little ahead of now.
      var lead = 256, now = Math.ceil(context.currentTime * rate);
      if (!HalvekAudio.running || HalvekAudio.nextFrame < now) {
        var tap = HalvekPage.tap;
        if (tap && HalvekAudio.running) tap.starved += now + lead - HalvekAudio.nextFrame;
        HalvekAudio.nextFrame = now + lead;
        HalvekAudio.running = true;
      }
      var entry = {node: node, buffer: buffer}, ended = HalvekAudio.nextFrame + count;
      node.onended = function() {
        HalvekAudio.sources.shift();
        HalvekAudio.spareBuffers.push(buffer);
        if (HalvekPage.tap) {
          HalvekPage.tap.played += count;
          HalvekAudio.lag(ended);
        }
        _halvek_audio_done(item.generation);
      };
      node.start(HalvekAudio.nextFrame / rate);
      HalvekAudio.nextFrame += count;
      HalvekAudio.sources.push(entry);
    },
  },

  halvek_page_set_title: function(title) {
    document.title = UTF8ToString(title);
  },

  halvek_page_focused: function() {
    return document.visibilityState === 'visible' && document.hasFocus() ? 1 : 0;
  },

  halvek_page_present__deps: ['$HalvekPage'],
  halvek_page_present: function(pixels, width, height, rects, count) {
    var page = HalvekPage;
    if (!page.gameContext)
      page.gameContext = document.getElementById('canvas').getContext('2d', {alpha: false});
    // The heap never grows, so a view on it stays valid until the game
    // reallocates its image.
    var image = page.image;
    if (!image || page.imagePixels !== pixels || image.width !== width || image.height !== height) {
      image = new ImageData(
          new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height);
      page.image = image;
      page.imagePixels = pixels;
    }
    if (count < 0) {
      page.gameContext.putImageData(image, 0, 0);
    } else {
      // The rest of the canvas already shows what the image holds there.
      for (var i = 0; i < count; ++i) {
        var r = (rects >> 2) + 4 * i;
        page.gameContext.putImageData(
            image, 0, 0, HEAP32[r], HEAP32[r + 1], HEAP32[r + 2], HEAP32[r + 3]);
      }
    }
    page.presents++;
    if (!page.marks.firstFrame) {
      page.marks.firstFrame = performance.now();
      halvekLoader.started();
    }
  },

  halvek_page_show_game__deps: ['$HalvekPage'],
  halvek_page_show_game: function() {
    document.getElementById('splash').style.display = 'none';
    document.getElementById('canvas').style.visibility = 'visible';
    HalvekPage.phase('game');
  },

  halvek_page_splash_size: function() {
    return halvekLoader.splashPng ? halvekLoader.splashPng.length : 0;
  },

  halvek_page_splash_copy: function(buffer) {
    HEAPU8.set(halvekLoader.splashPng, buffer);
  },

  halvek_page_keep_awake__deps: ['$HalvekUi'],
  halvek_page_keep_awake: function(awake) {
    HalvekUi.playing = awake !== 0;
    HalvekUi.wake();
  },

  halvek_page_read_pads__deps: ['$HalvekUi'],
  halvek_page_read_pads: function(words, max) {
    return HalvekUi.readPads(words, max);
  },

  halvek_page_measuring__deps: ['$HalvekPage'],
  halvek_page_measuring: function() {
    return HalvekPage.frames ? 1 : 0;
  },

  halvek_page_frame_time__deps: ['$HalvekPage'],
  halvek_page_frame_time: function(ms) {
    var frames = HalvekPage.frames;
    frames.times[frames.count % frames.times.length] = ms;
    frames.count++;
  },

  halvek_splash_show__deps: ['$HalvekPage'],
  halvek_splash_show: function(
      clientWidth, clientHeight, background, png, pngSize, source, left, top, right, bottom, title,
      fontName, fontPixels, bold, color, labelLeft, labelTop, labelWidth, labelHeight) {
    var page = HalvekPage;
    page.marks.splash = performance.now();
    var canvas = document.getElementById('splash');
    canvas.width = clientWidth;
    canvas.height = clientHeight;
    halvekLoader.placeSplash(canvas);
    page.phase('splash');
    var from = UTF8ToString(source);
    var g = canvas.getContext('2d', {alpha: false});
    var text = UTF8ToString(title);
    var font = (bold ? 'bold ' : '') + fontPixels + 'px "' + UTF8ToString(fontName) +
        '", "DejaVu Sans", sans-serif';
    var draw = function(picture) {
      g.fillStyle = page.css(background);
      g.fillRect(0, 0, clientWidth, clientHeight);
      if (picture) {
        g.imageSmoothingEnabled = true;
        g.imageSmoothingQuality = 'high';
        g.drawImage(picture, left, top, right - left, bottom - top);
      }
      // The title over the picture, clipped to its label like a
      // transparent label.
      g.save();
      g.beginPath();
      g.rect(labelLeft, labelTop, labelWidth, labelHeight);
      g.clip();
      g.font = font;
      g.fillStyle = page.css(color);
      g.textAlign = 'center';
      g.textBaseline = 'top';
      g.fillText(text, labelLeft + labelWidth / 2, labelTop);
      g.restore();
    };
    canvas.style.visibility = 'visible';
    page.splashOpen = true;
    if (!png || !pngSize || right <= left || bottom <= top) {
      draw(null);
      return;
    }
    // The page's picture as the loader decoded it: no black moment between
    // the loading screen and the splash.
    if (from === 'splash.png' && halvekLoader.splashPicture) {
      draw(halvekLoader.splashPicture);
      page.marks.splashPicture = performance.now();
      return;
    }
    draw(null);
    var bytes = HEAPU8.slice(png, png + pngSize);
    createImageBitmap(new Blob([bytes], {type: 'image/png'}))
        .then(
            function(picture) {
              if (page.splashOpen) {
                draw(picture);
                page.marks.splashPicture = performance.now();
              }
              picture.close();
            },
            function(error) {
              // As on the desktop: the window stays black around the title.
              console.error(
                  'halvek: cannot show splash picture ' + from + ': ' +
                  (error && error.message ? error.message : 'cannot decode it'));
            });
  },

  halvek_splash_close__deps: ['$HalvekPage'],
  halvek_splash_close: function() {
    HalvekPage.splashOpen = false;
    HalvekPage.marks.splashClosed = performance.now();
    document.getElementById('splash').style.visibility = 'hidden';
  },

  halvek_audio_open__deps: ['$HalvekAudio'],
  halvek_audio_open: function(rate) {
    return HalvekAudio.open(rate);
  },

  halvek_audio_write__deps: ['$HalvekAudio'],
  halvek_audio_write: function(generation, samples, count) {
    HalvekAudio.write(generation, samples, count);
  },

  halvek_audio_reset__deps: ['$HalvekAudio'],
  halvek_audio_reset: function(generation) {
    HalvekAudio.reset(generation);
  },

  // The context stays for the next open: a page gets only a few, and each
  // needs its own gesture.
  halvek_audio_close: function() {},
};

mergeInto(LibraryManager.library, HalvekWebLibrary);
