// Renders long documents for the reader page off its main thread, a piece at a time, so that
// the page builds and lays out the start of a document while the rest is still being rendered.
importScripts("vendor/markdown-it.min.js", "vendor/highlight.min.js", "ostrel-render.js");

onmessage = function (event) {
  var job = event.data.job;
  try {
    var pieces = OstrelRender.blockPieces(event.data.markdown, {
      lineOffset: event.data.lineOffset,
      rawHtml: "allow",
      pieceLength: event.data.pieceLength,
    });
    for (var piece = pieces.next(); piece !== null; piece = pieces.next()) postMessage({ job: job, piece: piece });
    postMessage({ job: job, done: true, references: pieces.references() });
  } catch (error) {
    postMessage({ job: job, failed: String((error && error.message) || error) });
  }
};
