// Checks that run inside the game's page, where the pixels are; the browser
// tests load this into a page and call it.
window.halvekChecks = {
  golden: null,
  prevented: [],

  // A golden frame (base64 PNG) as the page's RGBA pixels, exactly as stored.
  async loadGolden(base64) {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const picture = await createImageBitmap(
        new Blob([bytes], {type: 'image/png'}),
        {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    const canvas = new OffscreenCanvas(picture.width, picture.height);
    const g = canvas.getContext('2d');
    g.drawImage(picture, 0, 0);
    this.golden = g.getImageData(0, 0, picture.width, picture.height);
    return [picture.width, picture.height];
  },

  // The game canvas against the golden frame stretched into rect [left, top,
  // right, bottom) the way the game stretches (the source pixel under the
  // centre of each destination pixel, never blended), black everywhere
  // else. Playfield rows inside masks ([top, bottom) pairs) are not compared.
  compare(rect, masks) {
    const canvas = document.getElementById('canvas');
    const w = canvas.width, h = canvas.height;
    const got = canvas.getContext('2d').getImageData(0, 0, w, h).data;
    const gold = this.golden, sw = gold.width, sh = gold.height;
    const [left, top, right, bottom] = rect;
    const dw = right - left, dh = bottom - top;
    const masked = (sy) => masks.some(([a, b]) => sy >= a && sy < b);
    let compared = 0, differing = 0, first = null;
    for (let y = 0; y < h; ++y) {
      const inRows = y >= top && y < bottom;
      const sy = inRows ? Math.floor((2 * (y - top) + 1) * sh / (2 * dh)) : -1;
      if (inRows && masked(sy)) continue;
      for (let x = 0; x < w; ++x) {
        const i = (y * w + x) * 4;
        let want = [0, 0, 0];
        if (inRows && x >= left && x < right) {
          const sx = Math.floor((2 * (x - left) + 1) * sw / (2 * dw));
          const j = (sy * sw + sx) * 4;
          want = [gold.data[j], gold.data[j + 1], gold.data[j + 2]];
        }
        ++compared;
        if (got[i] !== want[0] || got[i + 1] !== want[1] || got[i + 2] !== want[2]) {
          ++differing;
          if (!first) first = {x, y, got: [got[i], got[i + 1], got[i + 2]], want};
        }
      }
    }
    return {width: w, height: h, compared, differing, first};
  },

  // The splash canvas against the built-in picture (base64 PNG) as the
  // splash should place it: scaled into rect [left, top, right, bottom) on
  // black. The title's label [left, top, width, height] is left out of that
  // and counted instead: how many of its pixels are near the title colour.
  async splash(base64, rect, label, color) {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const picture = await createImageBitmap(new Blob([bytes], {type: 'image/png'}));
    const canvas = document.getElementById('splash');
    const w = canvas.width, h = canvas.height;
    const expected = new OffscreenCanvas(w, h);
    const g = expected.getContext('2d');
    g.fillStyle = '#000';
    g.fillRect(0, 0, w, h);
    g.imageSmoothingEnabled = true;
    g.imageSmoothingQuality = 'high';
    g.drawImage(picture, rect[0], rect[1], rect[2] - rect[0], rect[3] - rect[1]);
    const want = g.getImageData(0, 0, w, h).data;
    const got = canvas.getContext('2d').getImageData(0, 0, w, h).data;
    const [lx, ly, lw, lh] = label;
    const near = (i) => Math.abs(got[i] - (color >> 16)) <= 40 &&
        Math.abs(got[i + 1] - ((color >> 8) & 255)) <= 40 &&
        Math.abs(got[i + 2] - (color & 255)) <= 40;
    let squares = 0, compared = 0, title = 0;
    for (let y = 0; y < h; ++y) {
      for (let x = 0; x < w; ++x) {
        const i = (y * w + x) * 4;
        if (x >= lx && x < lx + lw && y >= ly && y < ly + lh) {
          if (near(i)) ++title;
          continue;
        }
        for (let c = 0; c < 3; ++c) squares += (got[i + c] - want[i + c]) ** 2;
        compared += 3;
      }
    }
    return {rms: Math.sqrt(squares / compared) / 255, titlePixels: title};
  },

  // Whether each key-down's default action was suppressed, seen after the
  // game's own handler.
  watchDefaults() {
    this.prevented = [];
    window.addEventListener('keydown', (e) => this.prevented.push([e.key, e.defaultPrevented]));
  },
};
