// The page's sound: opened by the player's first gesture, inside its own
// handler, since browsers allow a page no sound before one (a touch's start
// grants none, and Escape is no gesture to them either); a mouse button
// counts as it goes down, so the audio starts before the click's run does
// and its start-up costs the run no tick. The "Sound" button does what M
// does and shows the choice; a hidden page is silent.
(function () {
  var control = document.getElementById('sound');
  var gestures = ['pointerdown', 'pointerup', 'touchend', 'click', 'keydown'];

  // The game's sound exists once the game has shown its first choice; the
  // page asks no more of emscripten's runtime than that (whose own flag for a
  // started game is true in some releases and 1 in others).
  var ready = false;

  // Few blocks queued ahead, so that M, a pause or a hidden page is silent within 0.1 s.
  Module['SDL_numSimultaneouslyQueuedBuffers'] = 2;
  Module['onSoundChoice'] = function (on) {
    ready = true;
    control.setAttribute('aria-pressed', on ? 'true' : 'false');
  };

  function openSound(event) {
    if (!ready || (event.type === 'keydown' && event.key === 'Escape') ||
        (event.type === 'pointerdown' && event.pointerType !== 'mouse')) {
      return;
    }
    gestures.forEach(function (type) { window.removeEventListener(type, openSound, true); });
    Module._wyrmbore_open_sound();
  }
  gestures.forEach(function (type) { window.addEventListener(type, openSound, true); });

  control.addEventListener('click', function (event) {
    if (ready) {
      Module._wyrmbore_toggle_sound();
    }
    // As the other controls: one pressed by pointer gives the keyboard back to the game.
    if (event.detail > 0 && Wyrmbore.running) {
      Wyrmbore.canvas.focus();
    }
  });

  document.addEventListener('visibilitychange', function () {
    if (ready) {
      Module._wyrmbore_page_seen(document.hidden ? 0 : 1);
    }
  });
})();
