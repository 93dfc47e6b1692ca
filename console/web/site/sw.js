// SPDX-License-Identifier: MIT
// The page's service worker: keeps the site's files so that after one visit
// the page starts with no network. The build writes in the files and a
// version made from their contents; a new site is a new version, whose
// cache replaces the old one once it holds every file.
const VERSION = '@GUB_SITE_VERSION@';
const FILES = ['@GUB_SITE_FILES@'];
const CACHE = 'gub-site-' + VERSION;

self.addEventListener('install', (e) => {
  e.waitUntil(
    (async () => {
      const cache = await caches.open(CACHE);
      // From the server, not from the browser's HTTP cache.
      await cache.addAll(['./', ...FILES].map((f) => new Request(f, { cache: 'reload' })));
      await self.skipWaiting();
    })(),
  );
});

self.addEventListener('activate', (e) => {
  e.waitUntil(
    (async () => {
      for (const k of await caches.keys()) if (k.startsWith('gub-site-') && k !== CACHE) await caches.delete(k);
      await self.clients.claim();
    })(),
  );
});

// The site's own files from the cache; anything else from the network.
self.addEventListener('fetch', (e) => {
  const req = e.request;
  if (req.method !== 'GET' || new URL(req.url).origin !== self.location.origin) return;
  e.respondWith(
    (async () => {
      const cache = await caches.open(CACHE);
      const hit = await cache.match(req, { ignoreSearch: true });
      return hit || fetch(req);
    })(),
  );
});
