// Watching runs: "Watch best run" plays the best run again, as W does on
// the title screen; "Share" copies a link that carries the best run in the
// page address's fragment (#run=, base64url), or shows it where the
// clipboard is closed to the page; and a page opened by such a link, or
// given one later, plays that run. Runs from the desktop game (glibc's
// generator) play here as the page's own (musl's) do.
(function () {
  var canvas = Wyrmbore.canvas;
  var note = document.getElementById('watch-note');
  var linkField = document.getElementById('share-link');

  function say(text) {
    note.textContent = text;
    note.hidden = text === '';
  }

  function showLink(link) {
    linkField.value = link;
    linkField.hidden = link === '';
    if (link !== '') {
      linkField.focus();
      linkField.select();
    }
  }

  // The game names a record it cannot watch (and keeps the title screen up).
  Module['onWatchRefused'] = function (reason) {
    say(reason.replace(/^Wyrmbore: /, ''));
  };

  function watchFragment() {
    var run = Module.runLinks.runOfFragment(location.hash);
    if (!run || !Wyrmbore.running) {
      return;
    }
    say('');
    if (run.problem) {
      say('cannot watch the linked run: ' + run.problem);
      return;
    }
    Module.runLinks.watchRunBytes(run.bytes, 'the linked run');
    canvas.focus();
  }

  function control(id, action) {
    document.getElementById(id).addEventListener('click', function (event) {
      action();
      // As the other controls: a click by pointer gives the keyboard back to the game.
      if (event.detail > 0 && Wyrmbore.running && linkField.hidden) {
        canvas.focus();
      }
    });
  }

  control('watch', function () {
    if (Wyrmbore.running) {
      say('');
      Module._wyrmbore_watch_best();
    }
  });

  control('share', function () {
    showLink('');
    var best = Module.runLinks.readBestRun();
    if (!best) {
      say('There is no best run to share yet: play one first.');
      return;
    }
    var link = Module.runLinks.linkOfRun(best);
    var copied = navigator.clipboard && navigator.clipboard.writeText
      ? navigator.clipboard.writeText(link)
      : Promise.reject(new Error('no clipboard'));
    copied.then(function () {
      say('The link to the best run is copied.');
    }, function () {
      say('Copy this link to the best run:');
      showLink(link);
    });
  });

  // The game starts within the task that announces it: the link waits for it.
  document.addEventListener('wyrmbore-started', function () {
    setTimeout(watchFragment, 0);
  });
  window.addEventListener('hashchange', watchFragment);
})();
