// The page's side of the game: the address's options as the command line, and the player's data
// folder kept in IndexedDB.

// "?autoplay&seed=3" is "--autoplay --seed 3": the program's own parser judges the values. Only
// options that say how to play pass: a link must not name files (the log, the data folder, a
// replay) and so overwrite or replace the player's saved data. A trace goes to the console only.
var pageOptions = {autoplay: false, cursor: false, seed: true, "fixed-dt": true, frames: true,
                   seconds: true, trace: "-"};
Module["arguments"] = (function () {
  var args = [];
  new URLSearchParams(location.search).forEach(function (value, key) {
    var takes = Object.prototype.hasOwnProperty.call(pageOptions, key) ? pageOptions[key] : null;
    if (takes === null || (typeof takes === "string" && value !== takes)) {
      console.warn("page: the address's option \"" + key + "=" + value +
                   "\" is not one a page takes; ignored");
      return;
    }
    args.push("--" + key);
    if (takes) args.push(value);
  });
  return args;
})();

// SDL keeps the player's folder under /libsdl; it lives in IndexedDB between visits.
var storeRoot = "/libsdl";
var storeSyncing = false;
var storeAgain = false;

function storeDone(error) {
  storeSyncing = false;
  if (error) console.warn("page: the data folder could not be stored in IndexedDB: " + error);
  else console.log("page: data folder stored in IndexedDB");
  if (storeAgain) {
    storeAgain = false;
    Module["persistStore"]();
  }
}

// Copies the folder to IndexedDB in one transaction: a tab closed during the copy keeps the
// copy before it whole. A save made while one runs is copied right after it.
Module["persistStore"] = function () {
  if (storeSyncing) {
    storeAgain = true;
    return;
  }
  storeSyncing = true;
  FS.syncfs(false, storeDone);
};

Module["preRun"] = Module["preRun"] || [];
Module["preRun"].push(function () {
  FS.mkdir(storeRoot);
  FS.mount(IDBFS, {}, storeRoot);
  // The game starts only once the stored folder is back in place.
  addRunDependency("store");
  FS.syncfs(true, function (error) {
    if (error) console.warn("page: no data folder could be read from IndexedDB: " + error);
    removeRunDependency("store");
  });
});

// What the journals and the run record wrote since the last save goes too when the page hides.
document.addEventListener("visibilitychange", function () {
  if (document.visibilityState === "hidden" && typeof FS !== "undefined") Module["persistStore"]();
});
