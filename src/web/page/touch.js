// A finger on the game is its button: the first finger down presses it, it
// stays held while any finger touches, and the last one lifted releases it.
// The touches never reach the browser's own handling (no scrolling, zoom, or
// mouse events made up after them, which would press a second time) nor the
// game's, which would release the button with the first finger lifted.
(function () {
  var canvas = Wyrmbore.canvas;
  var stage = canvas.parentElement;
  var fingers = new Set();

  function button(type, touch) {
    canvas.dispatchEvent(new MouseEvent(type, {
      button: 0,
      buttons: type === 'mousedown' ? 1 : 0,
      clientX: touch.clientX,
      clientY: touch.clientY,
    }));
  }

  function keepFromOthers(event) {
    event.preventDefault();
    event.stopPropagation();
  }

  function down(event) {
    keepFromOthers(event);
    var wasUp = fingers.size === 0;
    for (var i = 0; i < event.changedTouches.length; i++) {
      fingers.add(event.changedTouches[i].identifier);
    }
    if (wasUp) {
      button('mousedown', event.changedTouches[0]);
    }
  }

  function up(event) {
    keepFromOthers(event);
    var wasDown = fingers.size > 0;
    for (var i = 0; i < event.changedTouches.length; i++) {
      fingers.delete(event.changedTouches[i].identifier);
    }
    if (wasDown && fingers.size === 0) {
      button('mouseup', event.changedTouches[0]);
    }
  }

  var options = { capture: true, passive: false };
  stage.addEventListener('touchstart', down, options);
  stage.addEventListener('touchmove', keepFromOthers, options);
  stage.addEventListener('touchend', up, options);
  stage.addEventListener('touchcancel', up, options);
})();
