// The page's side of the game: the canvas it draws into, whether it runs,
// and the page's way to press the keys it answers. The other page scripts
// build on this one and listen for its two events on the document:
// "wyrmbore-started" and "wyrmbore-ended".
var Wyrmbore = {
  canvas: document.getElementById('canvas'),
  running: false,
  // The release of F1, F2 or F3 (1 to 3), which the game's loop decides on
  // exactly as on the key itself.
  releaseKey: function (functionKey) {
    if (Wyrmbore.running) {
      Module._wyrmbore_release_key(functionKey);
    }
  },
  announce: function (name) {
    document.dispatchEvent(new Event('wyrmbore-' + name));
  },
};

// The game hears the keyboard only while its canvas has the focus, and only
// then keeps the browser from acting on those keys.
var Module = {
  canvas: Wyrmbore.canvas,
  keyboardListeningElement: Wyrmbore.canvas,
  // The game's standard error, its notes and those of emscripten's SDL (that
  // a call is a no-op here), shown as warnings with every emscripten: newer
  // ones would log them as the page's errors.
  printErr: function (text) {
    console.warn(text);
  },
  onGameEnded: function () {
    Wyrmbore.running = false;
    Wyrmbore.announce('ended');
  },
  onRuntimeInitialized: function () {
    Wyrmbore.running = true;
    Wyrmbore.announce('started');
  },
};

(function () {
  var ended = document.getElementById('ended');
  var again = document.getElementById('again');
  document.addEventListener('wyrmbore-ended', function () {
    ended.hidden = false;
    again.focus();
  });
  again.addEventListener('click', function () {
    ended.hidden = true;
    Wyrmbore.canvas.focus();
    Module._wyrmbore_play();
    Wyrmbore.running = true;
    Wyrmbore.announce('started');
  });
})();
