// SPDX-License-Identifier: MIT
// The VGA image at a size that is no whole multiple of it: each device pixel
// the mean of the VGA pixels under it, each weighted by the part of the
// device pixel it covers, mixed in linear light. Every VGA pixel keeps its
// own share of the canvas (none dropped, none doubled); where a factor is
// above 1 only the device pixels on a VGA pixel's edge mix two colours: the
// sharpest a fractional size can be. No DOM: tests run it anywhere.

// sRGB byte to linear light, and back (a table fine enough for 1/2 level).
const TO_LINEAR = new Float32Array(256);
for (let i = 0; i < 256; ++i) {
  const c = i / 255;
  TO_LINEAR[i] = c <= 0.04045 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
}
const STEPS = 16384;
// (two entries past 1 for rounding: the weights sum to 1 within a float's error)
const FROM_LINEAR = new Uint8Array(STEPS + 2);
for (let i = 0; i <= STEPS + 1; ++i) {
  const l = Math.min(1, i / STEPS);
  const c = l <= 0.0031308 ? l * 12.92 : 1.055 * Math.pow(l, 1 / 2.4) - 0.055;
  FROM_LINEAR[i] = Math.round(c * 255);
}

// For each of dstN pixels along an axis, the source pixels it covers:
// first[j], count[j] and their weights (summing to 1), maxTaps a pixel.
export function axisTaps(srcN, dstN) {
  const f = dstN / srcN;
  const maxTaps = Math.ceil(srcN / dstN) + 1;
  const first = new Int32Array(dstN),
    count = new Int32Array(dstN);
  const weight = new Float32Array(dstN * maxTaps);
  for (let j = 0; j < dstN; ++j) {
    const a = j / f,
      b = (j + 1) / f;
    const i0 = Math.floor(a),
      i1 = Math.min(srcN, Math.ceil(b - 1e-9));
    first[j] = i0;
    count[j] = i1 - i0;
    for (let i = i0; i < i1; ++i) weight[j * maxTaps + i - i0] = (Math.min(b, i + 1) - Math.max(a, i)) * f;
  }
  return { first, count, weight, maxTaps, f };
}

export class Resampler {
  constructor(srcW, srcH, dstW, dstH) {
    this.srcW = srcW;
    this.srcH = srcH;
    this.dstW = dstW;
    this.dstH = dstH;
    this.x = axisTaps(srcW, dstW);
    this.y = axisTaps(srcH, dstH);
    // Each source row resampled across, in linear light: r, g, b a pixel.
    this.across = new Float32Array(srcH * dstW * 3);
  }

  // Redraws into dst (RGBA bytes, dstW x dstH) the part that source rows
  // y0..y1 of src (RGBA pixels as 32-bit words, srcW x srcH) reach; returns
  // the output rows redrawn, {j0, j1}.
  update(src, dst, y0, y1) {
    const { srcW, dstW, x, y } = this;
    const bytes = new Uint8Array(src.buffer, src.byteOffset, src.length * 4);
    const across = this.across;
    for (let i = y0; i <= y1; ++i) {
      const row = i * srcW * 4;
      let o = i * dstW * 3;
      for (let j = 0; j < dstW; ++j) {
        let r = 0,
          g = 0,
          b = 0;
        const n = x.count[j],
          w0 = j * x.maxTaps;
        let p = row + x.first[j] * 4;
        for (let t = 0; t < n; ++t, p += 4) {
          const w = x.weight[w0 + t];
          r += w * TO_LINEAR[bytes[p]];
          g += w * TO_LINEAR[bytes[p + 1]];
          b += w * TO_LINEAR[bytes[p + 2]];
        }
        across[o++] = r;
        across[o++] = g;
        across[o++] = b;
      }
    }
    const f = y.f;
    const j0 = Math.floor(y0 * f),
      j1 = Math.min(this.dstH, Math.ceil((y1 + 1) * f - 1e-9)) - 1;
    const acc = this.acc || (this.acc = new Float32Array(dstW * 3));
    const m = dstW * 3;
    for (let j = j0; j <= j1; ++j) {
      const n = y.count[j],
        w0 = j * y.maxTaps,
        i0 = y.first[j];
      acc.fill(0);
      for (let t = 0; t < n; ++t) {
        const w = y.weight[w0 + t];
        const p = (i0 + t) * m;
        for (let k = 0; k < m; ++k) acc[k] += w * across[p + k];
      }
      let q = j * dstW * 4;
      for (let k = 0; k < m; k += 3) {
        dst[q++] = FROM_LINEAR[(acc[k] * STEPS + 0.5) | 0];
        dst[q++] = FROM_LINEAR[(acc[k + 1] * STEPS + 0.5) | 0];
        dst[q++] = FROM_LINEAR[(acc[k + 2] * STEPS + 0.5) | 0];
        dst[q++] = 255;
      }
    }
    return { j0, j1 };
  }
}
