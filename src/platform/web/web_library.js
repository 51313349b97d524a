// The page's side of the web backend (see web_page.h): the game canvas, the
// splash canvas, the sound over Web Audio, and what the browser tests read.
//
// Query parameters, for the tests and measurements only:
//   ?tap=1          records every sample handed to Web Audio (HalvekPage.tap)
//   ?stats=1        records the time of every frame (HalvekPage.frames)
//   ?audio=sources  scheduled buffer sources even where an AudioWorklet exists

var HalvekWebLibrary = {
  $HalvekPage__deps: ['$HalvekTap', '$HalvekAudio'],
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
      ['keydown', 'mousedown', 'pointerdown', 'touchend'].forEach(function(
          type) { addEventListener(type, HalvekAudio.gesture, true); });
      document.addEventListener('visibilitychange', HalvekAudio.visibility);
      Module['halvek'] = HalvekPage;
      Module['halvekAudio'] = HalvekAudio;
    },

    css: function(color) { return '#' + (0x1000000 + (color & 0xFFFFFF)).toString(16).slice(1); },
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
  $HalvekAudio__deps: ['$HalvekPage', '$HalvekStreamProcessor'],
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
      var worklet = HalvekPage.params.get('audio') !== 'sources' && context.audioWorklet &&
          typeof AudioWorkletNode === 'function';
      if (worklet) {
        HalvekAudio.mode = 'worklet';
        var source = '(' + HalvekStreamProcessor.toString() + ')();';
        var url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
        context.audioWorklet.addModule(url).then(
            function() {
              URL.revokeObjectURL(url);
              var node = new AudioWorkletNode(
                  context, 'halvek-stream',
                  {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1]});
              node.port.onmessage = HalvekAudio.played;
              node.port.postMessage({reset: HalvekAudio.generation});
              node.connect(context.destination);
              HalvekAudio.node = node;
              HalvekAudio.flush();
            },
            function() {
              URL.revokeObjectURL(url);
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
      node.connect(context.destination);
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

  // The AudioWorklet's code, loaded from its own source text: a queue of
  // buffers played back to back, each handed back once its last sample has
  // gone out.
  $HalvekStreamProcessor: function() {
    class HalvekStream extends AudioWorkletProcessor {
      constructor() {
        super();
        this.queue = [];
        this.position = 0;
        this.generation = 0;
        this.running = false;
        this.played = 0;
        this.starved = 0;
        this.port.onmessage = (event) => this.receive(event.data);
      }
      receive(m) {
        if (m.reset !== undefined) {
          this.generation = m.reset;
          this.queue = [];
          this.position = 0;
          this.running = false;
        } else if (m.generation === this.generation) {
          this.queue.push(m.samples);
          this.running = true;
        }
      }
      process(inputs, outputs) {
        const out = outputs[0][0];
        // currentFrame: where this quantum starts on the context's clock.
        let i = 0;
        while (i < out.length && this.queue.length > 0) {
          const buffer = this.queue[0];
          const n = Math.min(out.length - i, buffer.length - this.position);
          out.set(buffer.subarray(this.position, this.position + n), i);
          i += n;
          this.position += n;
          this.played += n;
          if (this.position === buffer.length) {
            this.queue.shift();
            this.position = 0;
            this.port.postMessage(
                {
                  generation: this.generation,
                  samples: buffer,
                  played: this.played,
                  starved: this.starved,
                  ended: currentFrame + i
                },
                [buffer.buffer]);
          }
        }
        if (i < out.length) {
          out.fill(0, i);
          if (this.running) this.starved += out.length - i;
        }
        return true;
      }
    }
    registerProcessor('halvek-stream', HalvekStream);
  },

  halvek_page_set_title: function(title) { document.title = UTF8ToString(title); },

  halvek_page_focused:
      function() { return document.visibilityState === 'visible' && document.hasFocus() ? 1 : 0; },

  halvek_page_present__deps: ['$HalvekPage'],
  halvek_page_present: function(pixels, width, height) {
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
    page.gameContext.putImageData(image, 0, 0);
    page.presents++;
    if (!page.marks.firstFrame) page.marks.firstFrame = performance.now();
  },

  halvek_page_show_game: function() {
    document.getElementById('splash').style.display = 'none';
    document.getElementById('canvas').style.visibility = 'visible';
  },

  halvek_page_measuring__deps: ['$HalvekPage'],
  halvek_page_measuring: function() { return HalvekPage.frames ? 1 : 0; },

  halvek_page_frame_time__deps: ['$HalvekPage'],
  halvek_page_frame_time: function(ms) {
    var frames = HalvekPage.frames;
    frames.times[frames.count % frames.times.length] = ms;
    frames.count++;
  },

  halvek_splash_show__deps: ['$HalvekPage'],
  halvek_splash_show: function(
      clientWidth, clientHeight, background, png, pngSize, left, top, right, bottom, title,
      fontName, fontPixels, bold, color, labelLeft, labelTop, labelWidth, labelHeight) {
    var page = HalvekPage;
    page.marks.splash = performance.now();
    var canvas = document.getElementById('splash');
    canvas.width = clientWidth;
    canvas.height = clientHeight;
    // Device pixels, as on the desktop, but never larger than the page.
    var ratio = window.devicePixelRatio || 1;
    var scale = Math.min(1 / ratio, innerWidth / clientWidth, innerHeight / clientHeight);
    canvas.style.width = clientWidth * scale + 'px';
    canvas.style.height = clientHeight * scale + 'px';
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
    draw(null);
    canvas.style.visibility = 'visible';
    page.splashOpen = true;
    if (!png || !pngSize || right <= left || bottom <= top) return;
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
                  'halvek: cannot show splash picture built-in SPLASH_IMG: ' +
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
  halvek_audio_open: function(rate) { return HalvekAudio.open(rate); },

  halvek_audio_write__deps: ['$HalvekAudio'],
  halvek_audio_write: function(
      generation, samples, count) { HalvekAudio.write(generation, samples, count); },

  halvek_audio_reset__deps: ['$HalvekAudio'],
  halvek_audio_reset: function(generation) { HalvekAudio.reset(generation); },

  // The context stays for the next open: a page gets only a few, and each
  // needs its own gesture.
  halvek_audio_close: function() {},
};

mergeInto(LibraryManager.library, HalvekWebLibrary);
