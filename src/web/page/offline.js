// Offline play: the service worker keeps the page's files once they have
// been loaded. A new version waits, fetched and kept, until the game is next
// opened, so no game in play is ever reloaded under the player.
(function () {
  if (!('serviceWorker' in navigator)) {
    return;
  }
  window.addEventListener('load', function () {
    navigator.serviceWorker.register('sw.js').catch(function (error) {
      console.warn('Wyrmbore: the page cannot be kept for offline play: ' + error);
    });
  });
})();
