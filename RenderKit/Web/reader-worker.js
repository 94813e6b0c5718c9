// Renders long documents for the reader page off its main thread, a piece at a time, so that
// the page builds and lays out the start of a document while the rest is still being rendered.
// Between pieces it takes its messages: a job the page has stopped (a newer document came) ends
// there, and the next job starts at once.
importScripts("vendor/markdown-it.min.js", "vendor/highlight.min.js", "ostrel-render.js");

var current = null;
// The next piece is taken in a turn of its own, after the messages that came meanwhile. A timer
// of the worker's own: the engine passes a message port's messages through the page's thread,
// so a turn asked that way waited for the page's layout of the pieces before it.
var turnAsked = false;

function askTurn() {
  if (turnAsked) return;
  turnAsked = true;
  setTimeout(step, 0);
}

function failed(job, error) {
  current = null;
  postMessage({ job: job, failed: String((error && error.message) || error) });
}

function step() {
  turnAsked = false;
  var work = current;
  if (work === null) return;
  try {
    var piece = work.pieces.next();
    if (piece === null) {
      current = null;
      postMessage({ job: work.job, done: true, references: work.pieces.references() });
      return;
    }
    postMessage({ job: work.job, piece: piece });
  } catch (error) {
    failed(work.job, error);
    return;
  }
  askTurn();
}

onmessage = function (event) {
  var data = event.data;
  if (data.stop !== undefined) {
    if (current !== null && current.job === data.stop) current = null;
    return;
  }
  try {
    current = {
      job: data.job,
      pieces: OstrelRender.blockPieces(data.markdown, {
        lineOffset: data.lineOffset,
        rawHtml: "allow",
        pieceLength: data.pieceLength,
        plainCode: data.plainCode === true,
      }),
    };
  } catch (error) {
    failed(data.job, error);
    return;
  }
  askTurn();
};
