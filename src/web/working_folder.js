// The game's working folder lives in the browser's IndexedDB, so that the
// high score outlasts the page: it is loaded before the game starts and
// stored again after every write of highscore.dat.
var workingFolder = '/wyrmbore';

Module['preRun'] = [].concat(Module['preRun'] || [], function () {
  FS.mkdir(workingFolder);
  FS.mount(IDBFS, {}, workingFolder);
  addRunDependency('working folder');
  FS.syncfs(true, function (error) {
    if (error) {
      err('Wyrmbore: the stored high score cannot be read: ' + error);
    }
    FS.chdir(workingFolder);
    removeRunDependency('working folder');
  });
});

// A store asked for while one is under way runs after it, so the last
// write always reaches the database.
var storing = false;
var storeAgain = false;

function storeWorkingFolder() {
  if (storing) {
    storeAgain = true;
    return;
  }
  storing = true;
  FS.syncfs(false, function (error) {
    storing = false;
    if (error) {
      err('Wyrmbore: the high score cannot be stored: ' + error);
    }
    if (storeAgain) {
      storeAgain = false;
      storeWorkingFolder();
    }
  });
}
