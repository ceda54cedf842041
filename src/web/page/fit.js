// Scales the canvas, which keeps its 640 x 480 pixels, to the largest 4:3
// box that fits beside the page's controls, black around it. A whole number
// of screen pixels per game pixel where that loses little of the box, so
// that every pixel of the game shows the same size.
(function () {
  var canvas = Wyrmbore.canvas;
  var stage = canvas.parentElement;
  // A whole-number scale is taken when it keeps at least this much of the box.
  var WholeScaleShare = 0.85;

  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var scale = Math.min(stage.clientWidth * ratio / canvas.width,
                         stage.clientHeight * ratio / canvas.height);
    var whole = Math.floor(scale);
    if (whole >= 1 && whole / scale >= WholeScaleShare) {
      scale = whole;
    }
    // On the stage: the game's SDL sets and clears the canvas's own size.
    stage.style.setProperty('--canvas-width', canvas.width * scale / ratio + 'px');
    stage.style.setProperty('--canvas-height', canvas.height * scale / ratio + 'px');
  }

  fit();
  if (typeof ResizeObserver === 'function') {
    new ResizeObserver(fit).observe(stage);
  }
  // A change of the screen's pixel ratio (another screen, a zoom) resizes nothing.
  window.addEventListener('resize', fit);
})();
