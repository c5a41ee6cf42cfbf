// The page's side of the engine's calls: the page script sets
// Module.onFrame and Module.onError before it starts the engine.
mergeInto(LibraryManager.library, {
  pellux_page_frame: function (sequence, frameIndex, waitMs, timeMs, dueMs, rgba, width, height) {
    Module.onFrame(sequence, frameIndex, waitMs, timeMs, dueMs, HEAPU8.subarray(rgba, rgba + width * height * 4),
                   width, height);
  },
  pellux_page_error: function (message) {
    Module.onError(UTF8ToString(message));
  },
});
