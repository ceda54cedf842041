// The control bar: the keys a phone lacks, as buttons that release F1, F2
// and F3 for the game, a reset only once confirmed, and full screen where
// the browser offers it. Each button that a finger or the mouse pressed
// gives the keyboard back to the game; one pressed from the keyboard keeps it.
(function () {
  var canvas = Wyrmbore.canvas;
  var About = 1;
  var Pause = 2;
  var Reset = 3;

  function control(id, action) {
    var button = document.getElementById(id);
    button.addEventListener('click', function (event) {
      action();
      // A click by pointer has a count; one by Enter or Space has none.
      if (event.detail > 0 && Wyrmbore.running) {
        canvas.focus();
      }
    });
    return button;
  }

  control('about', function () { Wyrmbore.releaseKey(About); });
  control('pause', function () { Wyrmbore.releaseKey(Pause); });

  // A stray tap must not wipe a best: the run waits paused for the answer.
  var confirmReset = document.getElementById('confirm-reset');
  control('reset', function () {
    if (!Wyrmbore.running) {
      return;
    }
    Wyrmbore.releaseKey(Pause);
    confirmReset.returnValue = '';
    confirmReset.showModal();
  });
  confirmReset.addEventListener('close', function () {
    if (confirmReset.returnValue === 'reset') {
      Wyrmbore.releaseKey(Reset);
    }
    // Closed by Esc, the focus goes back to the control: the key's release
    // must not reach the game, where it would end it.
    if (confirmReset.returnValue !== '') {
      canvas.focus();
    }
  });

  // Shown from the start where most browsers have it, so that nothing moves.
  var fullScreen = document.getElementById('fullscreen');
  fullScreen.hidden = !document.fullscreenEnabled;
  if (document.fullscreenEnabled) {
    control('fullscreen', function () {
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else {
        document.documentElement.requestFullscreen();
      }
    });
    document.addEventListener('fullscreenchange', function () {
      fullScreen.setAttribute('aria-pressed', document.fullscreenElement ? 'true' : 'false');
    });
    fullScreen.setAttribute('aria-pressed', 'false');
  }

  // Never playing unseen: a run pauses when the page is hidden (another tab,
  // another app, the screen locked), as P pauses it.
  document.addEventListener('visibilitychange', function () {
    if (document.hidden) {
      Wyrmbore.releaseKey(Pause);
    }
  });
})();
