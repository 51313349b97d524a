// The sound's player, on the browser's audio thread: a queue of the game's
// buffers played back to back, each handed back once its last sample has
// gone out. A file of its own, so that a page whose policy allows scripts
// only from its own site can load it.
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
