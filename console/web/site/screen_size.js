// SPDX-License-Identifier: MIT
// The text screen's sizes, for every module of the page: 80 columns of 25
// rows, a cell 9x16 VGA pixels, so an image of 720x400; a page is the
// cells' bytes, character then attribute. No DOM.

export const COLS = 80;
export const ROWS = 25;
export const CELL_W = 9;
export const CELL_H = 16;
export const WIDTH = COLS * CELL_W;
export const HEIGHT = ROWS * CELL_H;
export const PAGE_BYTES = COLS * ROWS * 2;
