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

// The page shows each table in a box of its own that scrolls sideways. A block without raw HTML
// is the renderer's own markup, whose text is escaped: its table tags are the tables, and the
// boxes go into the markup it is built from here, rather than as nodes moved one by one on the
// page's thread. Its plain markup, which the page compares, stays as it was.
var tableStart = /<table[ >]/g;

function tableBoxes(markup) {
  return markup.replace(tableStart, '<div class="table-scroll">$&').replace(/<\/table>/g, "</table></div>");
}

function forPage(piece) {
  piece.blocks.forEach(function (block) {
    if (block.raw) return;
    var built = typeof block.built === "string" ? block.built : block.html;
    if (built.indexOf("<table") !== -1) block.built = tableBoxes(built);
  });
  return piece;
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
    postMessage({ job: work.job, piece: forPage(piece) });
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
      }),
    };
  } catch (error) {
    failed(data.job, error);
    return;
  }
  askTurn();
};
