// SPDX-License-Identifier: MIT
// The page offline: registers the service worker (sw.js) that keeps the
// site's files, so that the page starts again with no network.

// Settles with the registration, or null where there is none (file://, a
// browser without service workers, a private window that refuses them).
// win: the window.
export function startOffline(win) {
  const { navigator, location } = win;
  if (!('serviceWorker' in navigator) || location.protocol === 'file:') return Promise.resolve(null);
  return navigator.serviceWorker.register('sw.js').catch((e) => {
    console.log('no service worker: ' + e.message);
    return null;
  });
}
