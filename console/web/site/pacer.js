// SPDX-License-Identifier: MIT
// A piece of work done at a steady pace on a clock passed in: asked for as
// often as anything changes, done at most once every `interval` ms, and
// never later than `interval` after it was first asked for. The clock is
// {now, setTimeout, clearTimeout}, the page's own or a test's. No DOM.

export class Pacer {
  constructor(interval, clock, work) {
    this.interval = interval;
    this.clock = clock;
    this.work = work;
    this.timer = null;
    this.last = 0; // when the work was last done (as if at the clock's start)
  }

  // The work wanted: done now, or when its interval since the last is up.
  ask() {
    if (this.timer !== null) return;
    const wait = Math.max(0, this.last + this.interval - this.clock.now());
    this.timer = this.clock.setTimeout(() => this.run(), wait);
  }

  // The work done at once (and any wait for it ended).
  run() {
    if (this.timer !== null) this.clock.clearTimeout(this.timer);
    this.timer = null;
    this.last = this.clock.now();
    this.work();
  }
}
