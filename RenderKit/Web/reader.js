// OstrelReader: the reader page object. The native controller calls it with named arguments;
// the page reports back through the bridge script (see bridge.js).
var OstrelReader = (function () {
  "use strict";

  var content = document.getElementById("content");
  var state = {
    sequence: 0,
    imageGeneration: null,
    enhanceDiagrams: true,
    // The diagram library's own theme, following the page's: its light boxes glare on a dark page.
    diagramTheme: "default",
    changed: [],
    find: { query: "", marks: [], index: -1 },
    lastScrollY: 0,
    diagrams: 0,
    outline: null,
    shownLength: 0,
    // Lines of the source shown, its front matter included.
    lineCount: 0,
    // Updates of this sequence and before are cut short: a newer document waits.
    cutThrough: 0,
  };

  function report(message) {
    var text = JSON.stringify(message);
    document.dispatchEvent(new CustomEvent("ostrelmd-report", { detail: text }));
  }

  // Highlighting is the costliest part of rendering code: an update highlights again only the
  // code that changed. Results of the previous render are kept until the next one.
  var highlights = { current: new Map(), previous: new Map(), bound: 64 };

  function startHighlighting() {
    highlights.previous = highlights.current;
    highlights.current = new Map();
  }

  if (typeof hljs === "object" && hljs !== null && typeof hljs.highlight === "function") {
    var highlightNow = hljs.highlight;
    hljs.highlight = function (code, options) {
      if (typeof code !== "string" || options === null || typeof options !== "object") {
        return highlightNow.apply(this, arguments);
      }
      var key = String(options.language) + (options.ignoreIllegals ? "\u0001" : "\u0000") + code;
      var result = highlights.current.get(key) || highlights.previous.get(key);
      if (result === undefined) {
        var full = highlightNow.call(this, code, options);
        result = { value: full.value, language: full.language, relevance: full.relevance, illegal: full.illegal };
      }
      highlights.current.set(key, result);
      return result;
    };
  }

  // The diagram library is most of the page's script by size: it is loaded the first time a page
  // has a diagram to draw, not by every reader. It draws in a frame of its own, hidden beside the
  // page: each diagram it draws adds a style sheet and is measured, and in the page itself every
  // such change restyled and laid out the whole document, so a long page's diagrams took time
  // growing with the square of their number. The frame holds only the diagram being drawn.
  var diagramLibrary = null;
  var diagramFrame = null;

  function diagramDrawer() {
    return diagramFrame !== null && diagramFrame.contentWindow ? diagramFrame.contentWindow.mermaid : undefined;
  }

  function configureDiagrams() {
    var drawer = diagramDrawer();
    if (drawer) drawer.initialize({ startOnLoad: false, securityLevel: "strict", theme: state.diagramTheme });
  }

  function loadDiagramLibrary() {
    if (diagramLibrary === null) {
      diagramLibrary = new Promise(function (resolve, reject) {
        var failed = function () {
          diagramLibrary = null;
          if (diagramFrame !== null) diagramFrame.remove();
          diagramFrame = null;
          reject(new Error("The diagram library could not be loaded."));
        };
        // No address: the frame keeps its first, empty document, of this page's origin.
        diagramFrame = document.createElement("iframe");
        diagramFrame.className = "diagram-drawing";
        diagramFrame.setAttribute("aria-hidden", "true");
        diagramFrame.tabIndex = -1;
        // Within the view, though unseen: a frame outside it has its timers and frames held back.
        diagramFrame.style.cssText = "position: fixed; left: 0; top: 0; width: 800px; height: 600px; border: 0;"
          + " opacity: 0; pointer-events: none; z-index: -1;";
        document.body.appendChild(diagramFrame);
        var frameDocument = diagramFrame.contentDocument;
        if (!frameDocument) {
          failed();
          return;
        }
        var script = frameDocument.createElement("script");
        script.src = new URL("vendor/mermaid.min.js", document.baseURI).href;
        script.onload = function () {
          if (diagramDrawer()) resolve();
          else failed();
        };
        script.onerror = failed;
        frameDocument.head.appendChild(script);
      }).then(function () {
        configureDiagrams();
      });
    }
    return diagramLibrary;
  }

  // Sanitising: raw HTML in documents is allowed but goes through DOMPurify; ids and the line
  // marks of the renderer are kept. The answer is a fragment of nodes (inert until adopted):
  // nothing is serialised and parsed again, so sanitised pieces cannot recombine with their
  // neighbours.
  function sanitizedFragment(html) {
    if (typeof DOMPurify !== "object" && typeof DOMPurify !== "function") return document.createDocumentFragment();
    return DOMPurify.sanitize(html, {
      ADD_ATTR: ["data-line"],
      FORBID_TAGS: ["style", "form", "input", "button", "textarea", "select", "iframe", "object", "embed", "base", "meta", "link"],
      ALLOW_UNKNOWN_PROTOCOLS: false,
      RETURN_DOM_FRAGMENT: true,
    });
  }

  // The renderer's own output (escaped text, checked links, balanced tags) parsed without
  // loading anything: template contents are inert.
  function trustedFragment(html) {
    var template = document.createElement("template");
    template.innerHTML = html;
    return template.content;
  }

  // Top-level blocks: the page renders the document once, but keeps each top-level block's HTML
  // so that raw HTML can be sanitised on its own and an update can keep the blocks that did not
  // change. The blocks come from the markdown-it instances the renderer script creates; when
  // they are missing the page falls back to the whole output.
  var capturedBlocks = null;

  // While blocks are rendered to be compared, code is left plain: only the blocks that are built
  // into the page are highlighted, so a new document's first screen does not wait for the rest.
  function splitIntoBlocks(renderTokens, renderer, tokens, options, env) {
    var blocks = OstrelRender.plainBlocks(tokens, function (run) {
      return renderTokens.call(renderer, run, options, env);
    });
    capturedBlocks = blocks;
    return blocks.map(function (block) { return block.html; }).join("");
  }

  // The markup a piece is built from: its blocks with their code highlighted.
  function builtMarkup(piece) {
    if (!piece.blocks || !piece.blocks.some(function (block) { return block.highlighted; })) return piece.html;
    return piece.blocks.map(function (block) { return block.highlighted ? block.highlighted() : block.html; }).join("");
  }

  // A long document's worker leaves the code of blocks without raw HTML plain, and the page
  // highlights it: in what is laid out as it goes in, in a group as the group nears the view, and
  // the rest once the document is shown, a few blocks a task. Highlighting was about a third of
  // the worker's time, and the document's showing waited for all of it. Find highlights what is
  // left first, so that it finds the same text nodes.
  var plainCode = new WeakSet();
  var languageClass = /^hljs language-(.+)$/;

  // The code as the renderer highlights a fence's text.
  function highlightCode(code) {
    plainCode.delete(code);
    var language = languageClass.exec(code.className);
    var html = language === null ? null : OstrelRender.highlightCode(code.textContent, language[1]);
    if (html !== null) code.innerHTML = html;
  }

  function codeIn(node) {
    return node.nodeType === Node.ELEMENT_NODE || node.nodeType === Node.DOCUMENT_FRAGMENT_NODE
      ? node.querySelectorAll("pre > code") : [];
  }

  function leaveCodePlain(nodes) {
    nodes.forEach(function (node) {
      Array.prototype.forEach.call(codeIn(node), function (code) { plainCode.add(code); });
    });
  }

  function highlightIn(node) {
    Array.prototype.forEach.call(codeIn(node), function (code) {
      if (plainCode.has(code)) highlightCode(code);
    });
  }

  // A block's markup with its code highlighted, for a block left plain that goes in with raw HTML.
  function highlightedMarkup(html) {
    var parsed = trustedFragment(html);
    Array.prototype.forEach.call(codeIn(parsed), function (code) {
      plainCode.add(code);
      highlightCode(code);
    });
    var holder = document.createElement("div");
    holder.appendChild(parsed);
    return holder.innerHTML;
  }

  var restToHighlight = { codes: [], next: 0, running: false };
  var highlightSlice = 8;

  function highlightRest() {
    restToHighlight.codes = Array.prototype.filter.call(content.querySelectorAll("pre > code"), function (code) {
      return plainCode.has(code);
    });
    restToHighlight.next = 0;
    if (restToHighlight.running || restToHighlight.codes.length === 0) return;
    restToHighlight.running = true;
    var step = function () {
      if (streaming !== null || cover !== null) {
        setTimeout(step, 50);
        return;
      }
      var rest = restToHighlight;
      var until = performance.now() + highlightSlice;
      while (rest.next < rest.codes.length && performance.now() < until) {
        var code = rest.codes[rest.next++];
        if (code.isConnected && plainCode.has(code)) highlightCode(code);
      }
      if (rest.next < rest.codes.length) {
        setTimeout(step, 0);
      } else {
        rest.codes = [];
        rest.running = false;
      }
    };
    setTimeout(step, 0);
  }

  if (typeof window.markdownit === "function") {
    var createMarkdownIt = window.markdownit;
    window.markdownit = function () {
      var md = createMarkdownIt.apply(this, arguments);
      var renderTokens = md.renderer.render;
      md.renderer.render = function (tokens, options, env) {
        return splitIntoBlocks(renderTokens, this, tokens, options, env);
      };
      return md;
    };
  }

  // Which raw elements a run of blocks leaves open, by tag name. Only decides where a run of
  // raw HTML may end so that the page looks as if parsed whole; safety does not depend on it.
  var voidElements = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"]);
  var htmlTag = /<(\/?)([A-Za-z][A-Za-z0-9-]*)(?:[^>"']|"[^"]*"|'[^']*')*?(\/?)>/g;

  function trackOpenElements(open, texts) {
    for (var i = 0; i < texts.length; i++) {
      var text = texts[i].replace(/<!--[\s\S]*?(?:-->|$)/g, "");
      var match;
      htmlTag.lastIndex = 0;
      while ((match = htmlTag.exec(text)) !== null) {
        var name = match[2].toLowerCase();
        if (match[1] === "/") {
          var at = open.lastIndexOf(name);
          if (at !== -1) open.length = at;
        } else if (match[3] !== "/" && !voidElements.has(name)) {
          open.push(name);
        }
      }
    }
  }

  // Pieces of the page: runs of trusted blocks, and runs of blocks with raw HTML that go
  // through the sanitiser together, from a raw block until every element it opened is closed.
  // Blocks come in one or more batches; `add` gives the pieces they complete, `end` the last.
  function pieceRuns() {
    var open = [];
    var run = null;
    // A run that ends unless the block after it, not seen yet, has raw HTML too.
    var closable = false;
    return {
      add: function (blocks) {
        var pieces = [];
        for (var i = 0; i < blocks.length; i++) {
          var block = blocks[i];
          if (closable && !block.raw) {
            pieces.push(run);
            run = null;
          }
          closable = false;
          if (run === null && !block.raw) {
            pieces.push({ raw: false, html: block.html, blocks: [block] });
            continue;
          }
          if (run === null) run = { raw: true, html: "", blocks: [] };
          run.html += block.html;
          run.blocks.push(block);
          if (block.raw) trackOpenElements(open, block.rawTexts);
          var next = blocks[i + 1];
          if (open.length === 0 && next === undefined) {
            closable = true;
          } else if (open.length === 0 && !next.raw) {
            pieces.push(run);
            run = null;
          }
        }
        return pieces;
      },
      end: function () {
        var last = run;
        run = null;
        closable = false;
        return last !== null ? [last] : [];
      },
    };
  }

  function piecesOf(blocks) {
    var runs = pieceRuns();
    return fewRawRuns(runs.add(blocks).concat(runs.end()), rawRunLimit);
  }

  // Each sanitiser call has a fixed cost; a document made of many short raw runs is sanitised
  // in one piece from its first raw run to its last.
  var rawRunLimit = 64;

  function fewRawRuns(pieces, limit) {
    var first = -1;
    var last = -1;
    var count = 0;
    for (var i = 0; i < pieces.length; i++) {
      if (!pieces[i].raw) continue;
      if (first === -1) first = i;
      last = i;
      count += 1;
    }
    if (count <= limit) return pieces;
    var merged = { raw: true, html: "", blocks: [] };
    for (var k = first; k <= last; k++) {
      merged.html += pieces[k].html;
      merged.blocks = merged.blocks.concat(pieces[k].blocks);
    }
    return pieces.slice(0, first).concat([merged], pieces.slice(last + 1));
  }

  // A reused piece is the same markup with every line moved by the same amount. A piece
  // without raw HTML is one block, which may come with its relative lines already worked out.
  function pieceKey(piece) {
    if (piece.raw) return "raw:" + piece.html;
    var block = piece.blocks && piece.blocks.length === 1 ? piece.blocks[0] : null;
    var relative = block !== null && block.relative ? block.relative : OstrelRender.relativeLines(piece.html);
    piece.line = relative.line;
    return relative.markup;
  }

  function isRemoteOrInline(source) {
    return /^(https:|data:|ostrelmd-asset:)/i.test(source);
  }

  function documentImageURL(source, generation) {
    return "ostrelmd-asset://doc/image?p=" + encodeURIComponent(source) + "&g=" + generation;
  }

  function routeImages(root, generation) {
    var images = root.querySelectorAll("img[src]");
    for (var i = 0; i < images.length; i++) {
      var source = images[i].getAttribute("src");
      if (source === null || source === "") continue;
      if (!isRemoteOrInline(source)) {
        images[i].setAttribute("data-source", source);
        images[i].setAttribute("src", documentImageURL(source, generation));
      }
    }
  }

  function reloadImages(generation) {
    var images = content.querySelectorAll("img[data-source]");
    for (var i = 0; i < images.length; i++) {
      images[i].setAttribute("src", documentImageURL(images[i].getAttribute("data-source"), generation));
    }
  }

  function frontMatterTable(entries) {
    var table = document.createElement("table");
    table.className = "front-matter";
    var body = document.createElement("tbody");
    for (var i = 0; i < entries.length; i++) {
      var entry = entries[i];
      if (!Array.isArray(entry) || entry.length !== 2) continue;
      var row = document.createElement("tr");
      var key = document.createElement("th");
      key.textContent = String(entry[0]);
      var value = document.createElement("td");
      if (Array.isArray(entry[1])) {
        var list = document.createElement("ul");
        for (var k = 0; k < entry[1].length; k++) {
          var item = document.createElement("li");
          item.textContent = String(entry[1][k]);
          list.appendChild(item);
        }
        value.appendChild(list);
      } else {
        value.textContent = String(entry[1]);
      }
      row.appendChild(key);
      row.appendChild(value);
      body.appendChild(row);
    }
    table.appendChild(body);
    return table;
  }

  function wrapTables(root) {
    var tables = root.querySelectorAll("table:not(.front-matter)");
    for (var i = 0; i < tables.length; i++) {
      var wrapper = document.createElement("div");
      wrapper.className = "table-scroll";
      tables[i].parentNode.insertBefore(wrapper, tables[i]);
      wrapper.appendChild(tables[i]);
    }
  }

  // A narrow first column (the rows' names) stays in view while a wide table scrolls sideways under
  // kept headers; a wide one would cover the table, so only one up to a third of its box is kept.
  var firstColumnsPending = false;
  function keepNarrowFirstColumns() {
    if (firstColumnsPending) return;
    firstColumnsPending = true;
    requestAnimationFrame(function () {
      firstColumnsPending = false;
      var frozen = document.documentElement.classList.contains("freeze-table-headers");
      var boxes = content.querySelectorAll(".table-scroll");
      for (var i = 0; i < boxes.length; i++) {
        var box = boxes[i];
        // A box not laid out is measured once its group is.
        var first = frozen && box.closest(".block-group.unlaid") === null ? box.querySelector("tr > :first-child") : null;
        var keep = first !== null && box.scrollWidth > box.clientWidth &&
          first.getBoundingClientRect().width <= box.clientWidth / 3;
        box.classList.toggle("keeps-first-column", keep);
      }
    });
  }

  // Diagrams are drawn by Mermaid when the appearance asks for enhanced diagrams, and shown as
  // their source otherwise. A drawn diagram keeps its source, so it can be shown again.
  var diagramSources = new WeakMap();

  function showDiagramSources() {
    var drawn = Array.prototype.slice.call(content.querySelectorAll("pre.mermaid[data-processed]"));
    heldView(function () {
      for (var i = 0; i < drawn.length; i++) {
        var source = diagramSources.get(drawn[i]);
        drawn[i].removeAttribute("data-processed");
        drawn[i].textContent = source === undefined ? "" : source;
      }
    }, drawn);
  }

  // The diagrams in these nodes and below them.
  function diagramsIn(nodes, condition) {
    var found = [];
    var selector = "pre.mermaid" + condition;
    for (var i = 0; i < nodes.length; i++) {
      var node = nodes[i];
      if (node.nodeType !== Node.ELEMENT_NODE) continue;
      if (node.matches(selector)) found.push(node);
      Array.prototype.push.apply(found, node.querySelectorAll(selector));
    }
    return found;
  }

  // Diagram drawing: how far the drawing of the current render has come.
  var diagramProgress = { sequence: 0, drawn: 0, count: 0, reused: 0 };
  var diagramIds = 0;

  // A fence's text as the library reads a diagram: the lines' common indent removed.
  function diagramText(source) {
    var lines = String(source).replace(/\r\n?/g, "\n").split("\n");
    var indent = null;
    lines.forEach(function (line) {
      if (line.trim() === "") return;
      var width = line.length - line.replace(/^[ \t]+/, "").length;
      indent = indent === null ? width : Math.min(indent, width);
    });
    if (indent) lines = lines.map(function (line) { return line.slice(indent); });
    return lines.join("\n").trim();
  }

  // One diagram drawn in the drawing frame, in a scratch element the library makes there: its
  // SVG, or the library's error picture when the text does not parse.
  async function drawDiagram(source) {
    var id = "mermaid-" + ++diagramIds;
    try {
      var result = await diagramDrawer().render(id, diagramText(source));
      return { svg: result.svg, bind: result.bindFunctions };
    } catch (error) {
      var scratch = diagramFrame.contentDocument.getElementById("d" + id);
      var svg = scratch ? scratch.innerHTML : "";
      if (scratch) scratch.remove();
      return { svg: svg, bind: null };
    }
  }

  // Drawn diagrams go into the page in batches, a few times a second, and all at once in export
  // mode, where nobody watches them appear: each one brings its own style sheet, and the page is
  // restyled and laid out once per batch instead of once per diagram.
  var diagramBatchMilliseconds = 200;

  function placesDiagramsAtOnce() {
    return document.documentElement.classList.contains("export-mode");
  }

  function placeDiagrams(batch) {
    heldView(function () {
      batch.forEach(function (drawn) {
        // Shown as source again, or gone with an update, while it was drawn.
        if (!drawn.node.isConnected || !drawn.node.hasAttribute("data-processed")) return;
        drawn.node.innerHTML = drawn.svg;
        if (drawn.bind) {
          try {
            drawn.bind(drawn.node);
          } catch (error) {}
        }
      });
    }, batch.map(function (drawn) { return drawn.node; }));
  }

  // A drawn diagram is taller or shorter than its source: drawn above the view, it would move what
  // the reader looks at, and the engine has no scroll anchoring. The block showing first stays
  // where it is on the screen; a view at the page's end stays at the end, and one at its top there.
  function heldView(change, nodes) {
    var root = document.documentElement;
    if (placesDiagramsAtOnce() || window.scrollY <= 0) {
      change();
      return;
    }
    var atEnd = window.scrollY + window.innerHeight >= root.scrollHeight - 1;
    var anchor = atEnd ? null : firstBlockShowing();
    var before = anchor !== null ? anchor.getBoundingClientRect().top : 0;
    change();
    // The view is held here: a group the engine lays out by itself must not hold it again.
    nodes.forEach(function (node) {
      var group = node.isConnected ? node.closest(".block-group") : null;
      if (group === null || !isUnlaid(group) || !groupSizes.has(group)) return;
      var rect = group.getBoundingClientRect();
      groupSizes.set(group, { width: rect.width, height: rect.height });
    });
    if (atEnd) {
      var below = root.scrollHeight - window.innerHeight - window.scrollY;
      if (below > 0) holdView(below);
    } else if (anchor !== null && anchor.isConnected) {
      var moved = anchor.getBoundingClientRect().top - before;
      if (moved !== 0) holdView(moved);
    }
  }

  // The column's block showing first at the top of the view, within a group when it is one.
  function firstBlockShowing() {
    var children = content.children;
    var c = firstShowing(children);
    if (c >= children.length || isAway(children[c])) return null;
    var child = children[c];
    if (!isGroup(child)) return child;
    var inner = child.children;
    var k = firstShowing(inner);
    return k < inner.length ? inner[k] : child;
  }

  // Drawings another reader page made, by theme and text, offered before this page shows its
  // document: a diagram found among them is not drawn again.
  var offeredDrawings = new Map();

  function drawingKey(theme, source) {
    return theme + "\n" + diagramText(source);
  }

  function offerDrawings(list) {
    offeredDrawings = new Map();
    (Array.isArray(list) ? list : []).forEach(function (item) {
      if (item === null || typeof item !== "object") return;
      if (typeof item.theme !== "string" || typeof item.source !== "string" || typeof item.svg !== "string") return;
      var key = drawingKey(item.theme, item.source);
      if (!offeredDrawings.has(key)) offeredDrawings.set(key, item.svg);
    });
    return offeredDrawings.size;
  }

  // The diagrams drawn on this page, for another page to take.
  function drawnDiagrams() {
    var list = [];
    content.querySelectorAll("pre.mermaid[data-processed]").forEach(function (node) {
      var source = diagramSources.get(node);
      var svg = node.firstElementChild;
      if (source === undefined || svg === null || svg.localName !== "svg" || node.childElementCount !== 1) return;
      list.push({ theme: state.diagramTheme, source: source, svg: node.innerHTML });
    });
    return list;
  }

  // An offered drawing under an id of this page's own: its ids and the style rules and
  // references made from them all begin with the drawing's id.
  function renumbered(svg) {
    var found = /^<svg[^>]*?\sid="(mermaid-[0-9]+)"/.exec(svg);
    var id = "mermaid-" + ++diagramIds;
    return found ? svg.replace(new RegExp(found[1] + "(?![0-9])", "g"), id) : svg;
  }

  // The diagrams waiting to be drawn that are in the view or near it: they are drawn first, so that
  // a long document shows the ones read drawn without waiting for all those above them.
  var diagramsNearView = new Set();
  // Those waiting for the watcher's first word on the diagrams it was given.
  var diagramWatchWaiters = [];
  var diagramWatcher = typeof IntersectionObserver === "function"
    ? new IntersectionObserver(function (entries) {
      entries.forEach(function (entry) {
        if (entry.isIntersecting) diagramsNearView.add(entry.target);
        else diagramsNearView.delete(entry.target);
      });
      diagramWatchWaiters.splice(0).forEach(function (resolve) { resolve(); });
    }, { rootMargin: "100% 0px" })
    : null;

  // The watcher tells where new diagrams are by the next frame; a page that gets no frames (hidden)
  // waits a moment and draws them in page order.
  function diagramsWatched() {
    return new Promise(function (resolve) {
      diagramWatchWaiters.push(resolve);
      setTimeout(resolve, frameWait);
    });
  }

  // The next of `nodes` to draw from `from` on: one near the view first, in page order otherwise.
  function nextDiagram(nodes, waiting, from) {
    var near = null;
    diagramsNearView.forEach(function (node) {
      if (near === null && waiting.has(node)) near = node;
    });
    if (near !== null) return near;
    while (from.at < nodes.length && !waiting.has(nodes[from.at])) from.at += 1;
    return from.at < nodes.length ? nodes[from.at] : null;
  }

  // How many drawings of diagrams are under way.
  var diagramsDrawing = 0;

  async function drawDiagrams(nodes, sequence) {
    var batch = [];
    var placed = performance.now();
    var watched = diagramWatcher !== null && !placesDiagramsAtOnce();
    var waiting = new Set(nodes);
    var from = { at: 0 };
    if (watched) nodes.forEach(function (node) { diagramWatcher.observe(node); });
    diagramsDrawing += 1;
    try {
      if (watched) {
        await diagramsWatched();
        // The first to draw is chosen once the library is there: by then the watcher has told.
        if (nodes.some(function (node) { return !offeredDrawings.has(drawingKey(state.diagramTheme, diagramSources.get(node))); })) {
          await loadDiagramLibrary();
        }
      }
      for (var node = nextDiagram(nodes, waiting, from); node !== null; node = nextDiagram(nodes, waiting, from)) {
        waiting.delete(node);
        // A node an update took away, or one switched back to its source, is not drawn.
        if (node.isConnected && node.hasAttribute("data-processed")) {
          var source = diagramSources.get(node);
          var offered = offeredDrawings.get(drawingKey(state.diagramTheme, source));
          var drawn;
          if (offered !== undefined) {
            drawn = { svg: renumbered(offered), bind: null };
            if (sequence === diagramProgress.sequence) diagramProgress.reused += 1;
          } else {
            await loadDiagramLibrary();
            drawn = await drawDiagram(source);
          }
          drawn.node = node;
          batch.push(drawn);
        }
        if (sequence === diagramProgress.sequence) diagramProgress.drawn += 1;
        if (!placesDiagramsAtOnce() && performance.now() - placed >= diagramBatchMilliseconds) {
          placeDiagrams(batch);
          batch = [];
          placed = performance.now();
        }
      }
      placeDiagrams(batch);
    } finally {
      diagramsDrawing -= 1;
      if (watched) {
        nodes.forEach(function (node) {
          diagramWatcher.unobserve(node);
          diagramsNearView.delete(node);
        });
      }
    }
  }

  // The drawings of the diagrams in these pieces, by their text, for the pieces an edit puts in
  // their place: a diagram the edit left as it was shows drawn at once, not as its source until
  // it is drawn again (a person typing a key a second held every diagram near the edit undrawn).
  function drawingsIn(pieces) {
    var found = new Map();
    if (!state.enhanceDiagrams) return found;
    pieces.forEach(function (piece) {
      diagramsIn(piece.nodes, "[data-processed]").forEach(function (node) {
        var source = diagramSources.get(node);
        var svg = node.firstElementChild;
        if (source === undefined || svg === null || svg.localName !== "svg" || node.childElementCount !== 1) return;
        var key = drawingKey(state.diagramTheme, source);
        if (!found.has(key)) found.set(key, []);
        found.get(key).push(svg);
      });
    });
    return found;
  }

  // Gives the diagrams of these new pieces the drawings of the same text: each drawing moves to one.
  function drawAgain(pieces, drawings) {
    if (drawings.size === 0) return;
    pieces.forEach(function (piece) {
      diagramsIn(piece.nodes, ":not([data-processed])").forEach(function (node) {
        var source = node.textContent;
        var kept = drawings.get(drawingKey(state.diagramTheme, source));
        if (kept === undefined || kept.length === 0) return;
        diagramSources.set(node, source);
        node.setAttribute("data-processed", "true");
        node.replaceChildren(kept.shift());
      });
    });
  }

  // Draws the diagrams not drawn yet: on the whole page, or only in the new pieces of an update
  // (`state.diagrams` counts those on the page).
  function renderDiagrams(sequence, pieces) {
    var enhanced = state.enhanceDiagrams;
    if (!pieces) state.diagrams = content.querySelectorAll("pre.mermaid").length;
    var count = enhanced ? state.diagrams : 0;
    // Diagrams kept from the previous render are already drawn.
    var nodes = [];
    if (enhanced && pieces) {
      pieces.forEach(function (piece) { Array.prototype.push.apply(nodes, diagramsIn(piece.nodes, ":not([data-processed])")); });
    } else if (enhanced) {
      nodes = Array.prototype.slice.call(content.querySelectorAll("pre.mermaid:not([data-processed])"));
    }
    diagramProgress = { sequence: sequence, drawn: 0, count: nodes.length, reused: 0 };
    var started = performance.now();
    var settle = function () {
      if (sequence !== state.sequence) return;
      report({ type: "diagramsSettled", sequence: sequence, count: count,
        milliseconds: performance.now() - started });
    };
    if (nodes.length === 0) {
      settle();
      return;
    }
    nodes.forEach(function (node) {
      diagramSources.set(node, node.textContent);
      node.setAttribute("data-processed", "true");
    });
    drawDiagrams(nodes, sequence)
      .catch(function () {
        // The library did not load: the diagrams stay as their source.
        nodes.forEach(function (node) {
          if (!node.querySelector("svg")) node.removeAttribute("data-processed");
        });
      })
      .then(function () {
        // Switched off while drawing.
        if (!state.enhanceDiagrams) showDiagramSources();
      })
      .then(settle);
  }

  function headingsOf(rendered) {
    return rendered.headings.map(function (heading) {
      return { level: heading.level, text: heading.text, id: heading.id, line: heading.line };
    });
  }

  function prepare(root, generation) {
    routeImages(root, generation);
    wrapTables(root);
  }

  // Nodes for the given pieces, in order: every run of trusted pieces is parsed at once, with a
  // comment between pieces to tell their nodes apart; every raw piece is sanitised on its own.
  // Gives the fragments that hold the nodes, in order, already part of this document.
  var pieceBreak = "ostrel-piece";

  // Each piece's markup is dropped once built, and its blocks keep only their source lines: the
  // key, the nodes and the lines are all that is read later, and a long document's markup, with
  // its blocks' own copies, is several times as large as its text.
  function builtFrom(piece, plain) {
    var markup = plain ? piece.html : builtMarkup(piece);
    piece.html = null;
    if (piece.blocks) piece.blocks = piece.blocks.map(function (block) { return { map: block.map }; });
    return markup;
  }

  function buildPieces(pieces, generation) {
    var fragments = [];
    var i = 0;
    while (i < pieces.length) {
      if (pieces[i].raw) {
        var sanitized = sanitizedFragment(builtFrom(pieces[i]));
        prepare(sanitized, generation);
        sanitized = document.adoptNode(sanitized);
        pieces[i].nodes = Array.prototype.slice.call(sanitized.childNodes);
        fragments.push(sanitized);
        i += 1;
        continue;
      }
      var end = i;
      var parts = [];
      var plain = [];
      while (end < pieces.length && !pieces[end].raw) {
        var leftPlain = !!pieces[end].blocks && pieces[end].blocks.some(function (block) { return block.plainCode; });
        if (leftPlain) plain.push(end);
        parts.push(builtFrom(pieces[end], leftPlain));
        end += 1;
      }
      var parsed = trustedFragment(parts.join("<!--" + pieceBreak + "-->"));
      prepare(parsed, generation);
      parsed = document.adoptNode(parsed);
      var index = i;
      var nodes = [];
      var child = parsed.firstChild;
      while (child !== null) {
        var next = child.nextSibling;
        if (child.nodeType === Node.COMMENT_NODE && child.nodeValue === pieceBreak) {
          pieces[index].nodes = nodes;
          nodes = [];
          index += 1;
          parsed.removeChild(child);
        } else {
          nodes.push(child);
        }
        child = next;
      }
      pieces[index].nodes = nodes;
      plain.forEach(function (at) { leaveCodePlain(pieces[at].nodes); });
      fragments.push(parsed);
      i = end;
    }
    return fragments;
  }

  function moveLines(nodes, by) {
    if (by === 0) return;
    for (var i = 0; i < nodes.length; i++) {
      var node = nodes[i];
      if (node.nodeType !== Node.ELEMENT_NODE) continue;
      var marked = node.querySelectorAll("[data-line]");
      if (node.hasAttribute("data-line")) node.setAttribute("data-line", String(Number(node.getAttribute("data-line")) + by));
      for (var k = 0; k < marked.length; k++) {
        marked[k].setAttribute("data-line", String(Number(marked[k].getAttribute("data-line")) + by));
      }
    }
  }

  function appendNodes(target, nodes) {
    for (var i = 0; i < nodes.length; i++) target.appendChild(nodes[i]);
  }

  // A long document's blocks go into the page in groups, and a group that has not come near the
  // view is left unlaid: laying a 1 MB document out whole took the engine longer than Chromium's
  // whole load of it. Groups, not blocks: unlaid blocks by the tens of thousands cost this engine
  // 20 s. A group starts at a heading and is a formatting context of its own (reader.css), so the
  // space between its blocks and the next group's is what it is without groups.
  var groupBlocks = 64;
  var groupWatcher = typeof IntersectionObserver === "function"
    ? new IntersectionObserver(function (entries) {
      entries.forEach(function (entry) {
        if (entry.isIntersecting) layOutGroup(entry.target);
      });
    }, { rootMargin: "100% 0px" })
    : null;
  var watchedGroups = new Set();
  // Every group's height as last laid out. The engine lays out by itself an unlaid group that nears
  // the view, and one that starts above the view changes its height from the estimate: the view
  // moves by as much, so that what shows below it stays where it is. A change of the column's width
  // is left to the place kept across it; laid-out groups change as the page did without groups.
  var groupSizes = new WeakMap();
  var groupSizing = groupWatcher !== null && typeof ResizeObserver === "function"
    ? new ResizeObserver(function (entries) {
      entries.forEach(function (entry) {
        var group = entry.target;
        // Out of the layout a group measures nothing; what it measured shown still holds.
        if (isAway(group)) return;
        var size = { width: entry.contentRect.width, height: entry.contentRect.height };
        var old = groupSizes.get(group);
        groupSizes.set(group, size);
        if (old === undefined || old.height === size.height || old.width !== size.width || group.parentNode !== content) return;
        if (isUnlaid(group) && group.getBoundingClientRect().top < 0) holdView(size.height - old.height);
      });
    })
    : null;
  // What a scroll by a part of a pixel left over, taken with the next one.
  var scrollCarry = 0;

  function holdView(by) {
    var target = window.scrollY + by + scrollCarry;
    window.scrollTo(0, target);
    scrollCarry = Math.abs(target - window.scrollY) < 1 ? target - window.scrollY : 0;
    // The page moved to stay where it was, not because the reader scrolled: the bars stay.
    state.lastScrollY = window.scrollY;
  }
  // The height laid-out groups took per block, for the estimate of those not laid out.
  var laidOut = { height: 0, blocks: 0 };

  function isGroup(node) {
    return node !== null && node.nodeType === Node.ELEMENT_NODE && node.classList.contains("block-group");
  }

  function isUnlaid(group) {
    return group.classList.contains("unlaid");
  }

  function isHeadingNode(node) {
    return node.nodeType === Node.ELEMENT_NODE && /^H[1-6]$/.test(node.nodeName);
  }

  function watchGroup(group) {
    watchedGroups.add(group);
    groupWatcher.observe(group);
  }

  function unwatchGroup(group) {
    watchedGroups.delete(group);
    groupWatcher.unobserve(group);
  }

  var sizedGroups = new Set();

  function sizeGroup(group) {
    if (groupSizing === null) return;
    sizedGroups.add(group);
    groupSizing.observe(group);
  }

  // Groups no longer on the page are let go: the watchers would keep their nodes alive.
  function forgetGroupsGone() {
    watchedGroups.forEach(function (group) {
      if (!group.isConnected) unwatchGroup(group);
    });
    sizedGroups.forEach(function (group) {
      if (group.isConnected) return;
      sizedGroups.delete(group);
      groupSizing.unobserve(group);
    });
  }

  // The height a group not laid out takes meanwhile, from its number of blocks.
  function estimateGroup(group) {
    if (!isUnlaid(group)) return 0;
    var height = Math.max(1, Math.round(blockHeight() * group.childElementCount));
    group.style.setProperty("contain-intrinsic-size", "auto " + height + "px");
    return height;
  }

  function blockHeight() {
    return laidOut.blocks > 0 ? laidOut.height / laidOut.blocks : 48;
  }

  // The height of the groups appended to each column since its first, for the stretch it shows.
  var appendedHeight = new WeakMap();

  function newGroup(target, previous) {
    var group = document.createElement("div");
    group.className = "block-group";
    // Past the first screens every group waits to be near the view, and past a stretch's height
    // it is out of the layout until the stretch comes to it.
    var waits = false;
    var away = false;
    var height = 0;
    if (previous !== null && isUnlaid(previous)) {
      height = estimateGroup(previous);
      waits = true;
      away = previous.classList.contains(awayBelow);
    } else if (previous !== null) {
      var rect = previous.getBoundingClientRect();
      laidOut.height += rect.height;
      laidOut.blocks += previous.childElementCount;
      height = rect.height;
      waits = rect.top > 2 * window.innerHeight;
    }
    var total = (previous !== null ? appendedHeight.get(target) || 0 : 0) + height;
    appendedHeight.set(target, total);
    if (waits) {
      group.classList.add("unlaid");
      watchGroup(group);
    }
    if (waits && (away || total > tallHeight)) {
      group.classList.add(awayBelow);
      stretchUsed = true;
    }
    target.appendChild(group);
    sizeGroup(group);
    return group;
  }

  // Appends the nodes of these fragments to the column `target` in groups; in export mode, where
  // the whole document is laid out for the paper, as they are.
  function appendGrouped(target, fragments) {
    if (groupWatcher === null || placesDiagramsAtOnce()) {
      fragments.forEach(function (fragment) {
        highlightIn(fragment);
        target.appendChild(fragment);
      });
      return;
    }
    var group = isGroup(target.lastElementChild) ? target.lastElementChild : null;
    fragments.forEach(function (fragment) {
      while (fragment.firstChild !== null) {
        var node = fragment.firstChild;
        if (group === null || (group.childElementCount >= groupBlocks && isHeadingNode(node))) group = newGroup(target, group);
        if (!isUnlaid(group)) highlightIn(node);
        group.appendChild(node);
      }
    });
    // A column found too tall shows a stretch around the view; what comes after it, the spacer below.
    if (target === content && stretchUsed) recentreStretch(true);
  }

  // Lays a group out. One that starts above the view holds the view, as its size watcher would.
  function layOutGroup(group) {
    unwatchGroup(group);
    var column = group.parentNode;
    if (!isUnlaid(group) || isAway(group) || (column !== content && (cover === null || column !== cover.firstChild))) return;
    highlightIn(group);
    var before = group.getBoundingClientRect();
    group.classList.remove("unlaid");
    group.style.removeProperty("contain-intrinsic-size");
    var after = group.getBoundingClientRect();
    groupSizes.set(group, { width: after.width, height: after.height });
    laidOut.height += after.height;
    laidOut.blocks += group.childElementCount;
    if (column === content && before.top < 0 && after.height !== before.height) holdView(after.height - before.height);
    keepNarrowFirstColumns();
  }

  // Lays out the group holding `node`, if it waits: before the node is measured or scrolled to.
  // A node out of the stretch shown brings the stretch to it first.
  function layOutAround(node) {
    var element = node !== null && node.nodeType === Node.ELEMENT_NODE ? node : node !== null ? node.parentElement : null;
    var child = element;
    while (child !== null && child.parentNode !== content) child = child.parentElement;
    if (child !== null && isAway(child)) showStretchAround(child);
    var group = element !== null ? element.closest(".block-group") : null;
    if (group !== null && isUnlaid(group)) layOutGroup(group);
  }

  // Lays out the groups within a screen of the view, which the watcher would lay out soon; how many.
  function layOutNearView() {
    var children = content.children;
    var low = 0;
    var high = children.length;
    while (low < high) {
      var middle = (low + high) >> 1;
      if (endsBelow(children[middle], -window.innerHeight)) high = middle;
      else low = middle + 1;
    }
    var laid = 0;
    for (var c = low; c < children.length && !isAway(children[c]) && children[c].getBoundingClientRect().top < 2 * window.innerHeight; c++) {
      if (isGroup(children[c]) && isUnlaid(children[c])) {
        layOutGroup(children[c]);
        laid += 1;
      }
    }
    return laid;
  }

  // Scrolls by `scroll` (which may lay out the group it measures) until the groups around the view
  // are laid out: groups laid out later, above what it scrolled to, would move it down the view.
  function scrollSettled(scroll) {
    scroll();
    for (var round = 0; groupWatcher !== null && round < 4 && layOutNearView() > 0; round++) scroll();
  }

  // Lays out the groups at the end of the page, up to two screens' worth: the end a scroll there finds.
  function layOutEnd() {
    var shown = currentStretch();
    if (shown !== null && shown.last.nextElementSibling !== null) showStretchAround(content.lastElementChild);
    var covered = 0;
    for (var child = content.lastElementChild; child !== null && covered < 2 * window.innerHeight && !isAway(child); child = child.previousElementSibling) {
      if (isGroup(child) && isUnlaid(child)) layOutGroup(child);
      covered += child.getBoundingClientRect().height;
    }
  }

  // Whether a piece's node stands in the page's column, on its own or in a group.
  function standsInColumn(node) {
    var parent = node.parentNode;
    return parent === content || (isGroup(parent) && parent.parentNode === content);
  }

  // Puts `nodes` (a node or fragment) into the column before `before`, or at its end: in the group
  // of the node they go before, or the previous one when that node starts its group.
  function insertInColumn(nodes, before) {
    if (nodes.nodeType === Node.DOCUMENT_FRAGMENT_NODE && nodes.childElementCount > groupBlocks && groupWatcher !== null &&
        (before !== null ? isGroup(before.parentNode) : isGroup(content.lastElementChild))) {
      insertGroups(nodes, before);
      return;
    }
    var parent = before !== null ? before.parentNode : content;
    if (before === null && isGroup(content.lastElementChild)) {
      parent = content.lastElementChild;
    } else if (before !== null && isGroup(parent) && before === parent.firstChild && isGroup(parent.previousElementSibling)) {
      parent = parent.previousElementSibling;
      before = null;
    }
    parent.insertBefore(nodes, before);
  }

  // Many blocks go in among groups in groups of their own, as a long document's are appended: in
  // one group they would be laid out whole, and could not be kept out of the layout by stretches.
  function insertGroups(fragment, before) {
    var next = null;
    if (before !== null) {
      var holder = before.parentNode;
      next = holder;
      if (before !== holder.firstChild) {
        // The group is cut at `before`; its second part keeps its state.
        next = holder.cloneNode(false);
        var range = document.createRange();
        range.setStartBefore(before);
        range.setEndAfter(holder.lastChild);
        next.appendChild(range.extractContents());
        holder.after(next);
        sizeGroup(next);
        if (isUnlaid(next)) {
          estimateGroup(holder);
          estimateGroup(next);
          watchGroup(next);
        }
      }
    }
    var previous = next !== null ? next.previousElementSibling : content.lastElementChild;
    var neighbour = next !== null && isAway(next) ? next : previous !== null && isAway(previous) ? previous : null;
    var side = neighbour === null ? null : neighbour.classList.contains(awayAbove) ? awayAbove : awayBelow;
    var group = null;
    while (fragment.firstChild !== null) {
      var node = fragment.firstChild;
      if (group === null || (group.childElementCount >= groupBlocks && isHeadingNode(node))) {
        if (group !== null) estimateGroup(group);
        group = document.createElement("div");
        group.className = "block-group unlaid";
        if (side !== null) group.classList.add(side);
        content.insertBefore(group, next);
        watchGroup(group);
        sizeGroup(group);
      }
      group.appendChild(node);
    }
    if (group !== null) estimateGroup(group);
    if (side !== null) stretchUsed = true;
    // What went in may make the stretch too tall, or the column tall enough for one.
    recentreStretch(true);
  }

  function removeEmptyGroups() {
    Array.prototype.forEach.call(content.querySelectorAll(":scope > .block-group:empty"), function (group) {
      group.remove();
    });
    if (groupWatcher !== null) forgetGroupsGone();
  }

  // The column's top-level blocks, those in groups included.
  function topBlocks() {
    var blocks = [];
    for (var child = content.firstElementChild; child !== null; child = child.nextElementSibling) {
      if (isGroup(child)) Array.prototype.push.apply(blocks, child.children);
      else blocks.push(child);
    }
    return blocks;
  }

  // The page engine places nothing lower than 2^25 px down a page: what lies further is piled at
  // that height, out of reach. A column that would lay out taller than `tallHeight` shows a
  // stretch of it at a time, around the place read; the rest is out of the layout (reader.css),
  // what lies above the stretch marked apart from what lies below, so that halving still finds
  // places by their order. Spacers above and below the stretch stand for what is away, at its
  // height scaled down by one factor so that the page keeps within `pageHeight`: the scroll bar
  // spans the whole document, and a view that comes to a spacer (the bar dragged) brings the
  // stretch to the place as far down the document as the bar is down its track. A view nearing
  // an inner edge of the stretch, or a place gone to outside it, moves the stretch too.
  var tallHeight = 1 << 23;
  var stretchHeight = 1 << 20;
  var stretchEdge = 1 << 18;
  var pageHeight = 1 << 24;
  var awayAbove = "away-above";
  var awayBelow = "away-below";
  // The first and the last element of the column shown while a stretch is (found again when
  // gone), and the heights of the spacers above and below it.
  var stretch = null;
  var stretchUsed = false;

  function isAway(element) {
    return element.classList.contains(awayAbove) || element.classList.contains(awayBelow);
  }

  // Whether `element` ends below `y` in the view; what is out of the layout by its place in the column.
  function endsBelow(element, y) {
    if (element.classList.contains(awayBelow)) return true;
    if (element.classList.contains(awayAbove)) return false;
    return element.getBoundingClientRect().bottom > y;
  }

  // The height an element of the column takes, or would take shown: as last measured, or estimated.
  function heightOf(element) {
    var size = groupSizes.get(element);
    if (size !== undefined && size.height > 0) return size.height;
    if (isGroup(element)) return blockHeight() * element.childElementCount;
    return isAway(element) ? blockHeight() : element.getBoundingClientRect().height;
  }

  function heightsOf(children, from, to) {
    var height = 0;
    for (var i = from; i < to; i++) height += heightOf(children[i]);
    return height;
  }

  function indexIn(children, element) {
    return Array.prototype.indexOf.call(children, element);
  }

  // The stretch shown, or null while the whole column is.
  function currentStretch() {
    if (!stretchUsed) return null;
    if (stretch !== null && stretch.column === content && stretch.first.parentNode === content &&
        stretch.last.parentNode === content && !isAway(stretch.first) && !isAway(stretch.last)) return stretch;
    stretch = null;
    var children = content.children;
    var first = -1;
    var last = -1;
    var away = false;
    for (var i = 0; i < children.length; i++) {
      if (isAway(children[i])) {
        away = true;
      } else {
        if (first === -1) first = i;
        last = i;
      }
    }
    if (!away) {
      stretchUsed = false;
      showSpacers();
      return null;
    }
    if (first === -1) {
      // Nothing shown: the stretch at the top.
      showStretchAround(children[0]);
      return stretch;
    }
    stretch = { column: content, first: children[first], last: children[last], above: 0, below: 0 };
    showSpacers();
    return stretch;
  }

  // Shows the stretch around `child`, an element of the column: as much above it as below, up to
  // a stretch's height; or the whole column, when it is no longer too tall.
  function showStretchAround(child) {
    var children = content.children;
    var index = indexIn(children, child);
    if (index < 0) return;
    if (heightsOf(children, 0, children.length) <= tallHeight) {
      applyStretch(0, children.length);
      return;
    }
    var first = index;
    var end = index + 1;
    var above = 0;
    var below = heightOf(child);
    while (first > 0 && above < stretchHeight / 2) above += heightOf(children[--first]);
    while (end < children.length && above + below < stretchHeight) below += heightOf(children[end++]);
    while (first > 0 && above + below < stretchHeight) above += heightOf(children[--first]);
    applyStretch(first, end);
  }

  // Shows the column's elements from `first` to before `end`, and takes the others out of the layout.
  function applyStretch(first, end) {
    var children = content.children;
    var shown = currentStretch();
    var from = 0;
    var to = children.length;
    if (shown !== null) {
      from = Math.min(first, indexIn(children, shown.first));
      to = Math.max(end, indexIn(children, shown.last) + 1);
    }
    // What leaves is measured before anything changes, in one layout, and kept unlaid at that
    // height: shown again, it costs no layout until it nears the view.
    var leaving = [];
    for (var i = from; i < to; i++) {
      if ((i < first || i >= end) && !isAway(children[i])) leaving.push({ element: children[i], height: children[i].getBoundingClientRect().height });
    }
    leaving.forEach(function (left) {
      var group = left.element;
      // A block outside the groups keeps its height for the spacer standing for it.
      if (!isGroup(group)) groupSizes.set(group, { width: 0, height: left.height });
      if (!isGroup(group) || isUnlaid(group)) return;
      group.classList.add("unlaid");
      group.style.setProperty("contain-intrinsic-size", "auto " + Math.max(1, Math.round(left.height)) + "px");
    });
    for (var k = from; k < to; k++) {
      var element = children[k];
      var came = isAway(element) && k >= first && k < end;
      element.classList.toggle(awayAbove, k < first);
      element.classList.toggle(awayBelow, k >= end);
      if (isGroup(element) && isUnlaid(element) && (came || !watchedGroups.has(element))) watchGroup(element);
    }
    stretch = first === 0 && end === children.length
      ? null : { column: content, first: children[first], last: children[end - 1], above: 0, below: 0 };
    stretchUsed = stretch !== null;
    showSpacers();
  }

  // Sets the spacers to the height of what is away above and below the stretch, scaled down by one
  // factor so that the page keeps within its height.
  function showSpacers() {
    if (stretch === null) {
      setSpacers(0, 0);
      return;
    }
    var children = content.children;
    var above = heightsOf(children, 0, indexIn(children, stretch.first));
    var below = heightsOf(children, indexIn(children, stretch.last) + 1, children.length);
    var shown = stretch.last.getBoundingClientRect().bottom - stretch.first.getBoundingClientRect().top;
    var scale = Math.min(1, Math.max(0, pageHeight - shown) / Math.max(1, above + below));
    setSpacers(above * scale, below * scale);
  }

  function setSpacers(above, below) {
    content.classList.toggle("in-stretches", stretch !== null);
    if (stretch === null) {
      content.style.removeProperty("--away-above");
      content.style.removeProperty("--away-below");
      return;
    }
    stretch.above = Math.max(0, Math.round(above));
    stretch.below = Math.max(0, Math.round(below));
    content.style.setProperty("--away-above", stretch.above + "px");
    content.style.setProperty("--away-below", stretch.below + "px");
  }

  // The element of the column that lies `height` down it, as laid out or estimated, and how far
  // down the element.
  function elementDown(height) {
    var children = content.children;
    var passed = 0;
    for (var i = 0; i < children.length; i++) {
      var own = heightOf(children[i]);
      if (passed + own > height || i === children.length - 1) {
        return { element: children[i], fraction: own > 0 ? Math.min(1, Math.max(0, (height - passed) / own)) : 0 };
      }
      passed += own;
    }
    return null;
  }

  // A view that shows a spacer, as a drag of the scroll bar leaves it, shows the place of the
  // document the bar stands for: as far down the document as the bar is down its track. The
  // stretch comes to that place, put at the top of the view with the bar where it was.
  function landInSpacer() {
    var shown = currentStretch();
    if (shown === null) return false;
    var view = window.innerHeight;
    var showsAbove = shown.first.previousElementSibling !== null && shown.first.getBoundingClientRect().top > 0;
    var showsBelow = shown.last.nextElementSibling !== null && shown.last.getBoundingClientRect().bottom < view;
    if (!showsAbove && !showsBelow) return false;
    var y = window.scrollY;
    var bottom = document.documentElement.scrollHeight - view;
    if (y <= 0) {
      scrollSettled(toPageTop);
      return true;
    }
    if (y >= bottom - 1) {
      toPageEnd();
      return true;
    }
    var children = content.children;
    var whole = heightsOf(children, 0, children.length);
    var place = elementDown(Math.max(0, whole - view) * (y / Math.max(1, bottom)));
    if (place === null) return false;
    showStretchAround(place.element);
    var block = place.element;
    var rest = place.fraction;
    if (isGroup(block)) {
      if (isUnlaid(block)) layOutGroup(block);
      var inner = block.children;
      if (inner.length > 0) {
        var index = Math.min(inner.length - 1, Math.floor(place.fraction * inner.length));
        rest = Math.min(1, Math.max(0, place.fraction * inner.length - index));
        block = inner[index];
      }
    }
    holdAt(block, rest, 0, y);
    return true;
  }

  // Keeps the part `rest` of the way down `block` at `spot` in the view with the page at `y`, while
  // the groups around the view are laid out: by the spacer above where it can (the scroll bar
  // stays), by scrolling where it cannot.
  function holdAt(block, rest, spot, y) {
    var offBy = function () {
      var rect = block.getBoundingClientRect();
      return spot - (rect.top + rest * rect.height);
    };
    for (var round = 0; round < 5; round++) {
      var shift = offBy();
      if (stretch !== null && Math.abs(shift) >= 1) {
        var above = Math.max(0, stretch.above + shift);
        setSpacers(above, stretch.below - (above - stretch.above));
      }
      window.scrollTo(0, y);
      var left = offBy();
      if (Math.abs(left) >= 1) window.scrollBy(0, -left);
      if (groupWatcher === null || layOutNearView() === 0) break;
    }
    // The page moved to the place dragged to, not by the reader's scrolling: the bars stay.
    state.lastScrollY = window.scrollY;
  }

  // The element of the column at the top of the view.
  function childAtTop() {
    var children = content.children;
    var index = firstShowing(children);
    return index < children.length && !isAway(children[index]) ? children[index] : null;
  }

  // Moves the stretch around the view, the view kept still; only when the view nears an inner
  // edge of it, unless `always`. The spacer above takes up the move, so that the scroll bar stays,
  // while it stays within a little of its due height: with the stretch at its full height and
  // what is away scaled down, the bar goes faster over the stretch than over the document.
  function recentreStretch(always) {
    var shown = currentStretch();
    if (shown === null && !always) return;
    if (shown !== null && !always) {
      var nearTop = shown.first.previousElementSibling !== null && shown.first.getBoundingClientRect().top > -stretchEdge;
      var nearEnd = shown.last.nextElementSibling !== null && shown.last.getBoundingClientRect().bottom < window.innerHeight + stretchEdge;
      if (!nearTop && !nearEnd) return;
    }
    var held = childAtTop();
    if (held === null) return;
    var before = held.getBoundingClientRect().top;
    showStretchAround(held);
    var moved = held.getBoundingClientRect().top - before;
    if (stretch !== null) {
      var leeway = pageHeight / 32;
      setSpacers(stretch.above - Math.max(-leeway, Math.min(leeway, moved)), stretch.below);
      moved = held.getBoundingClientRect().top - before;
    }
    holdView(moved);
  }

  // The top of the page: the document's, with the stretch at its start.
  function toPageTop() {
    var shown = currentStretch();
    if (shown !== null && shown.first.previousElementSibling !== null) showStretchAround(content.firstElementChild);
    window.scrollTo(0, 0);
  }

  // The end of the page: the document's, with its last groups laid out, the view kept there as
  // the groups near it are laid out.
  function toPageEnd() {
    layOutEnd();
    scrollSettled(function () { window.scrollTo(0, document.documentElement.scrollHeight); });
  }

  // Shows the new pieces, keeping the nodes of the unchanged ones (with their lines moved), so a
  // small edit rebuilds only what it touched. Pieces at the start and the end stay where they
  // are; in between, a piece is taken from anywhere in the old page's middle.
  function showPieces(pieces, frontMatter, generation, coverOld) {
    var old = generation === state.imageGeneration ? state.pieces : [];
    var head = 0;
    while (head < pieces.length && head < old.length && pieces[head].key === old[head].key) head += 1;
    var tail = 0;
    while (tail < pieces.length - head && tail < old.length - head &&
           pieces[pieces.length - 1 - tail].key === old[old.length - 1 - tail].key) tail += 1;
    var keep = function (from, to) {
      to.nodes = from.nodes;
      to.html = null;
      if (!to.raw) moveLines(to.nodes, to.line - from.line);
    };
    for (var i = 0; i < head; i++) keep(old[i], pieces[i]);
    for (var t = 0; t < tail; t++) keep(old[old.length - 1 - t], pieces[pieces.length - 1 - t]);

    var spare = new Map();
    for (var o = head; o < old.length - tail; o++) {
      var same = spare.get(old[o].key);
      if (same === undefined) spare.set(old[o].key, same = []);
      same.push(old[o]);
    }
    var middle = pieces.slice(head, pieces.length - tail);
    var fresh = [];
    var reused = 0;
    for (var n = 0; n < middle.length; n++) {
      var match = spare.get(middle[n].key);
      if (match !== undefined && match.length > 0) {
        keep(match.shift(), middle[n]);
        reused += 1;
      } else {
        fresh.push(middle[n]);
      }
    }
    var front = Array.isArray(frontMatter) && frontMatter.length > 0 ? frontMatterTable(frontMatter) : null;
    var oldFront = state.frontMatterNode;
    state.frontMatterNode = front;
    state.pieces = pieces;
    if (head === 0 && tail === 0 && reused === 0) {
      // A document shown anew: what fills the window goes in first, from the top; the caller
      // adds the rest once that has been on screen.
      var target = coverOld && content.firstChild !== null ? openCover() : content;
      target.replaceChildren.apply(target, front ? [front] : []);
      if (target === content) window.scrollTo(0, 0);
      var shown = 0;
      while (shown < fresh.length && (shown === 0 || target.getBoundingClientRect().bottom < window.innerHeight)) {
        var end = firstScreenEnd(fresh, shown);
        appendNodes(target, buildPieces(fresh.slice(shown, end), generation));
        shown = end;
      }
      return fresh.slice(shown);
    }
    buildPieces(fresh, generation);
    var before = null;
    for (var b = pieces.length - tail; b < pieces.length && before === null; b++) {
      before = pieces[b].nodes.find(standsInColumn) || null;
    }
    if (oldFront) oldFront.remove();
    spare.forEach(function (unused) {
      unused.forEach(function (piece) {
        piece.nodes.forEach(function (node) { node.remove(); });
      });
    });
    if (front !== null) content.insertBefore(front, content.firstChild);
    var fragment = document.createDocumentFragment();
    for (var m = 0; m < middle.length; m++) appendNodes(fragment, middle[m].nodes);
    insertInColumn(fragment, before);
    removeEmptyGroups();
    return [];
  }

  // Taking a long document's nodes down costs more than drawing a screen: a new document's
  // first screen is drawn in a cover over the old one, which goes once that is on screen.
  var cover = null;

  function openCover() {
    cover = document.createElement("div");
    cover.className = "first-screen-cover";
    var column = document.createElement("main");
    column.className = content.className;
    cover.appendChild(column);
    document.body.appendChild(cover);
    return column;
  }

  function closeCover() {
    if (cover === null) return;
    if (keeping !== null) {
      var range = document.createRange();
      range.selectNodeContents(content);
      keeping.nodes = range.extractContents();
      aside = keeping;
      keeping = null;
    }
    var column = cover.firstChild;
    if (keeping === null && content.firstChild !== null) {
      // The cover's column becomes the page and the old one is hidden as it is: taking its
      // layout objects down is most of the cost of a long document's going, and is left until
      // no document is being shown.
      content.parentNode.insertBefore(column, content);
      discard(content);
      column.id = "content";
      observeContent(column);
      content = column;
    } else {
      content.replaceChildren.apply(content, Array.prototype.slice.call(column.childNodes));
    }
    cover.remove();
    cover = null;
    window.scrollTo(0, 0);
  }

  // Pages that went, hidden, taken down a few blocks a task once a document is shown and while
  // no other is being shown.
  var discarded = [];
  var takingDown = false;
  var takeDownSlice = 8;

  function discard(page) {
    page.removeAttribute("id");
    page.classList.add("discarded-page");
    page.setAttribute("aria-hidden", "true");
    unobserveContent(page);
    discarded.push(page);
  }

  function takeDownDiscarded() {
    if (takingDown || discarded.length === 0) return;
    takingDown = true;
    var step = function () {
      if (streaming !== null || cover !== null) {
        setTimeout(step, 50);
        return;
      }
      var until = performance.now() + takeDownSlice;
      while (discarded.length > 0 && performance.now() < until) {
        var page = discarded[0];
        if (page.lastChild !== null) {
          page.removeChild(page.lastChild);
        } else {
          page.remove();
          discarded.shift();
        }
      }
      if (discarded.length > 0) {
        setTimeout(step, 0);
      } else {
        takingDown = false;
        forgetGroupsGone();
      }
    };
    setTimeout(step, 0);
  }

  // A long document replaced by a short one (a glance at a note beside a long report) is kept
  // aside, whole, while the short one is shown: chosen again, it comes back without being drawn
  // anew. At most one is kept, and none while a long document is shown.
  var aside = null;
  // What the render under way keeps aside once its first screen replaces the page.
  var keeping = null;

  function keptAside(markdown, lineOffset, frontKey) {
    if (aside === null || aside.last.markdown !== markdown || aside.last.lineOffset !== lineOffset ||
        aside.last.frontKey !== frontKey || aside.diagramTheme !== state.diagramTheme ||
        aside.enhanceDiagrams !== state.enhanceDiagrams) return null;
    var kept = aside;
    aside = null;
    return kept;
  }

  function shownAside(kept, generation, sequence) {
    content.replaceChildren(kept.nodes);
    if (groupWatcher !== null) {
      content.querySelectorAll(":scope > .block-group.unlaid").forEach(watchGroup);
      content.querySelectorAll(":scope > .block-group").forEach(sizeGroup);
      stretchUsed = true;
    }
    toPageTop();
    // The text kept is the one this sequence gives: an edit of it can be applied here.
    kept.last.sequence = sequence;
    state.last = kept.last;
    state.pieces = kept.pieces;
    state.outline = kept.outline;
    state.frontMatterNode = kept.frontMatterNode;
    state.shownLength = kept.last.markdown.length;
    if (generation !== kept.imageGeneration) reloadImages(generation);
    state.imageGeneration = generation;
    markFirstScreen(sequence);
    applyChangeMarks();
    keepNarrowFirstColumns();
    report({ type: "rendered", sequence: sequence });
    renderDiagrams(sequence);
    takeDownDiscarded();
    highlightRest();
    return { headings: shownHeadings() };
  }

  // A text this long is shown from its start first; one this long on the page is covered
  // rather than taken down before the next document's first screen.
  var longText = 32 * 1024;

  // Pieces from `start` whose markup adds up to about a window's worth of text; at least one.
  var firstScreenBytes = 4 * 1024;

  function firstScreenEnd(pieces, start) {
    var end = start;
    var bytes = 0;
    while (end < pieces.length && (end === start || bytes < firstScreenBytes)) {
      bytes += pieces[end].html.length;
      end += 1;
    }
    return end;
  }

  // A new document this long is rendered by a worker, a piece of about `streamedPiece` characters
  // at a time, and each piece is built as it comes: the page lays out the start of the document
  // while the rest is still being rendered. A page that cannot start the worker, or whose worker
  // fails, renders the document itself as it does a shorter one.
  var streamedText = 128 * 1024;
  var streamedPiece = 8 * 1024;
  // Few sanitiser calls per piece, as for a whole document.
  var streamedRawRuns = 8;
  var renderWorker = { worker: undefined, job: 0 };
  // The streamed render under way, which a newer document cuts short.
  var streaming = null;

  function documentWorker() {
    if (renderWorker.worker === undefined) {
      try {
        renderWorker.worker = typeof Worker === "function" ? new Worker("reader-worker.js") : null;
      } catch (error) {
        renderWorker.worker = null;
      }
    }
    return renderWorker.worker;
  }

  // Shows a new document as the worker renders it. Resolves to its pieces and what the renderer
  // found in it (as `render` gives it), or, when the worker failed, to whether it showed any
  // piece: those stay on the page, in `state.pieces`.
  function showStreamed(markdown, lineOffset, frontMatter, generation, sequence, coverOld) {
    var worker = documentWorker();
    if (worker === null) return Promise.resolve({ shown: false });
    var job = ++renderWorker.job;
    return new Promise(function (resolve) {
      var pieces = [];
      var rendered = { headings: [], headingSlugs: [], references: {} };
      var runs = pieceRuns();
      var started = false;
      // Until the first piece is on screen, the pieces after it wait; then they are taken one
      // task each, as they come, so the page lays out each piece as it goes in.
      var held = null;
      var drain = function () {
        if (held.length === 0) {
          held = null;
          return;
        }
        take(held.shift());
        setTimeout(drain, 0);
      };
      var finished = false;
      var cut = false;
      var finish = function (result) {
        finished = true;
        if (streaming !== null && streaming.job === job) streaming = null;
        worker.onmessage = null;
        worker.onerror = null;
        resolve(result);
      };
      // The worker stops the job at its next piece and is free for the next document.
      streaming = { job: job, sequence: sequence, cut: function () {
        if (finished) return;
        cut = true;
        if (held !== null) held.length = 0;
        worker.postMessage({ stop: job });
        closeCover();
        finish({ cut: true });
      } };
      var show = function (completed) {
        completed = fewRawRuns(completed, streamedRawRuns);
        if (completed.length === 0) return;
        if (!started) {
          started = true;
          var front = Array.isArray(frontMatter) && frontMatter.length > 0 ? frontMatterTable(frontMatter) : null;
          var first = coverOld && content.firstChild !== null ? openCover() : content;
          first.replaceChildren.apply(first, front ? [front] : []);
          if (first === content) window.scrollTo(0, 0);
          state.frontMatterNode = front;
          state.imageGeneration = generation;
          markFirstScreen(sequence);
          held = [];
          afterNextPaint().then(function () {
            // Cut short meanwhile: a cover open now is the next document's.
            if (cut) return;
            closeCover();
            drain();
          });
        }
        completed.forEach(function (piece) { piece.key = pieceKey(piece); });
        appendGrouped(cover !== null ? cover.firstChild : content, buildPieces(completed, generation));
        Array.prototype.push.apply(pieces, completed);
        state.pieces = pieces;
      };
      var handle = function (message) {
        if (finished) return;
        if (message.piece) {
          var blocks = message.piece.blocks;
          blocks.forEach(function (block) {
            if (typeof block.built === "string") {
              var built = block.built;
              block.highlighted = function () { return built; };
            } else if (block.plainCode) {
              block.highlighted = function () { return highlightedMarkup(block.html); };
            }
          });
          Array.prototype.push.apply(rendered.headings, message.piece.headings);
          Array.prototype.push.apply(rendered.headingSlugs, message.piece.headingSlugs);
          show(runs.add(blocks));
        } else if (message.done) {
          show(runs.end());
          rendered.references = message.references || {};
          finish({ pieces: pieces, rendered: rendered });
        } else {
          finish({ shown: started });
        }
      };
      // A message the page cannot take in ends the worker's part as a failure would: the update
      // must still end, and say "rendered", for every presentation after it waits on it.
      var take = function (message) {
        try {
          handle(message);
        } catch (error) {
          if (!finished) finish({ shown: started });
        }
      };
      worker.onmessage = function (event) {
        var message = event.data;
        if (message === null || typeof message !== "object" || message.job !== job) return;
        if (held !== null) held.push(message);
        else take(message);
      };
      worker.onerror = function (event) {
        event.preventDefault();
        renderWorker.worker = null;
        worker.terminate();
        finish({ shown: started });
      };
      worker.postMessage({ job: job, markdown: markdown, lineOffset: lineOffset, pieceLength: streamedPiece,
        plainCode: groupWatcher !== null && !placesDiagramsAtOnce() });
    });
  }

  // Resolves once the page has been drawn with what it holds now. A page that is not drawn at
  // all (hidden, off screen) gets no frames: a short wait stands in for the frame then.
  var frameWait = 100;

  function afterNextPaint() {
    return new Promise(function (resolve) {
      var done = false;
      var finish = function () {
        if (done) return;
        done = true;
        resolve();
      };
      requestAnimationFrame(function () { setTimeout(finish, 0); });
      setTimeout(finish, frameWait);
    });
  }

  // The first screen of each presentation is marked once it has been drawn, so that the time a
  // person waits for it can be measured from outside.
  var firstScreenMark = "ostrel-first-screen";

  function markFirstScreen(sequence) {
    afterNextPaint().then(function () {
      if (sequence !== state.sequence) return;
      // The owner shows that a long document is loading until its start is on screen.
      report({ type: "firstScreen", sequence: sequence });
      if (typeof performance.mark !== "function") return;
      performance.clearMarks(firstScreenMark);
      performance.mark(firstScreenMark);
    });
  }

  // Updates run one after the other; calls that read the page wait for the one under way, so
  // they never see a document half shown.
  var pendingUpdate = null;

  function whenShown(call) {
    return pendingUpdate === null ? call() : pendingUpdate.then(call, call);
  }

  function update(input) {
    var run = function () { return showDocument(input || {}); };
    var result = pendingUpdate === null ? run() : pendingUpdate.then(run, run);
    var current = result.then(function () {}, function () {});
    pendingUpdate = current;
    current.then(function () {
      if (pendingUpdate === current) pendingUpdate = null;
    });
    return result;
  }

  // The document's pieces, each with its key.
  function piecesFor(markdown, lineOffset) {
    capturedBlocks = null;
    var rendered = OstrelRender.render(markdown, { lineOffset: lineOffset, rawHtml: "allow" });
    var blocks = capturedBlocks;
    capturedBlocks = null;
    // Without the blocks, the whole output is sanitised as one piece.
    var pieces = blocks !== null ? piecesOf(blocks) : [{ raw: true, html: rendered.html }];
    for (var i = 0; i < pieces.length; i++) pieces[i].key = pieceKey(pieces[i]);
    placePieces(pieces, rendered, lineOffset);
    return { rendered: rendered, pieces: pieces };
  }

  // Where a long text may be cut so that its start can be shown before the whole is read: the
  // first blank line outside fenced code after some screens of text; 0 for a short text. A block
  // that the cut shapes differently is built again from the whole text.
  var firstScreenSource = 8 * 1024;
  var fenceLine = /^ {0,3}(`{3,}|~{3,})/;

  function firstScreenCut(markdown) {
    if (markdown.length < 4 * firstScreenSource) return 0;
    var fence = null;
    for (var at = 0; at < markdown.length;) {
      var end = markdown.indexOf("\n", at);
      if (end === -1) return 0;
      var line = markdown.slice(at, end);
      var marker = fenceLine.exec(line);
      if (fence === null && marker) {
        fence = marker[1];
      } else if (fence !== null) {
        if (marker && marker[1].charAt(0) === fence.charAt(0) && marker[1].length >= fence.length &&
            line.trim() === marker[1]) fence = null;
      } else if (at >= firstScreenSource && line.trim() === "") {
        return end + 1;
      }
      at = end + 1;
    }
    return 0;
  }

  // Where each piece lies in the source, in the page's line numbers ("from" up to "to"), and
  // the headings it holds; pieces of the whole output have no place.
  function placePieces(pieces, rendered, lineOffset) {
    var headings = rendered.headings;
    var h = 0;
    for (var i = 0; i < pieces.length; i++) {
      var piece = pieces[i];
      var blocks = piece.blocks || [];
      var first = blocks.length > 0 ? blocks[0].map : null;
      var last = blocks.length > 0 ? blocks[blocks.length - 1].map : null;
      piece.from = first ? first[0] + lineOffset : NaN;
      piece.to = last ? last[1] + lineOffset : NaN;
      piece.headings = [];
      while (h < headings.length && !(headings[h].line >= piece.to)) {
        headings[h].slug = rendered.headingSlugs[h];
        piece.headings.push(headings[h++]);
      }
    }
  }

  // An edit re-renders only the top-level blocks around it. Markdown is read line by line from
  // the top, and at the start of a top-level block nothing is open: parsing from there gives
  // what parsing the whole document gives, as long as the lines a block's end looks at (the
  // next two, for a table) are there. The new blocks run up to the first unchanged block that
  // also starts a block in the new text; from there on the old blocks are kept, lines moved.
  // Raw HTML or link reference definitions that change around the edit, and lone carriage
  // returns (which markdown-it counts as line breaks), make the page render the whole document.
  var lookahead = 2;
  var loneReturn = /\r(?!\n)/;
  var renewedKeys = 0;

  function lineStartsOf(text) {
    var starts = [0];
    for (var at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) starts.push(at + 1);
    return starts;
  }

  // The line starts of an edited text from those of the text before: only the lines from
  // `changed` up to the old line `unchanged` are read again; those after move by `shift`.
  function editedLineStarts(oldStarts, changed, unchanged, text, shift) {
    var starts = oldStarts.slice(0, changed + 1);
    var end = unchanged < oldStarts.length ? oldStarts[unchanged] + shift : text.length + 1;
    for (var at = text.indexOf("\n", starts[changed]); at !== -1 && at + 1 < end; at = text.indexOf("\n", at + 1)) {
      starts.push(at + 1);
    }
    for (var k = unchanged; k < oldStarts.length; k++) starts.push(oldStarts[k] + shift);
    return starts;
  }

  // The number of entries of the sorted `values` below `value` (as `key` reads them).
  function countBelow(values, value, key) {
    var low = 0;
    var high = values.length;
    while (low < high) {
      var middle = (low + high) >> 1;
      if (key(values[middle]) < value) low = middle + 1;
      else high = middle;
    }
    return low;
  }

  function sameAt(a, b, at, length) {
    return a.slice(at, at + length) === b.slice(at, at + length);
  }

  function commonPrefix(a, b) {
    var limit = Math.min(a.length, b.length);
    var at = 0;
    while (at + 4096 <= limit && sameAt(a, b, at, 4096)) at += 4096;
    while (at < limit && a.charCodeAt(at) === b.charCodeAt(at)) at += 1;
    return at;
  }

  function commonSuffix(a, b, limit) {
    var length = 0;
    while (length + 4096 <= limit && a.slice(a.length - length - 4096, a.length - length) ===
           b.slice(b.length - length - 4096, b.length - length)) length += 4096;
    while (length < limit && a.charCodeAt(a.length - 1 - length) === b.charCodeAt(b.length - 1 - length)) length += 1;
    return length;
  }

  // How much of its start and its end a text shares with the one before.
  function sharedEnds(old, text) {
    var prefix = commonPrefix(old, text);
    return { prefix: prefix, suffix: commonSuffix(old, text, Math.min(old.length, text.length) - prefix) };
  }

  // Mostly other text is another document (one of the same folder, say): shown anew, from the top.
  function isAnotherText(old, ends) {
    return 2 * (ends.prefix + ends.suffix) < old.length;
  }

  // The link reference definitions a text makes, comparable as a string.
  function referencesOf(text) {
    var references = OstrelRender.render(text, { rawHtml: "allow" }).references;
    return JSON.stringify(Object.keys(references).sort().map(function (label) { return [label, references[label]]; }));
  }

  // A key no fresh piece has: for pieces whose nodes no longer match their markup.
  function renewedKey() {
    renewedKeys += 1;
    return "\u0000renewed:" + renewedKeys;
  }

  function headingElement(nodes, line) {
    var selector = ":is(h1,h2,h3,h4,h5,h6)[data-line=\"" + line + "\"]";
    for (var i = 0; i < nodes.length; i++) {
      var node = nodes[i];
      if (node.nodeType !== Node.ELEMENT_NODE) continue;
      if (node.matches(selector)) return node;
      var inside = node.querySelector(selector);
      if (inside !== null) return inside;
    }
    return null;
  }

  function setAnchor(piece, heading, id) {
    var element = headingElement(piece.nodes, heading.line);
    if (element !== null) element.id = id;
    heading.id = id;
    piece.key = renewedKey();
  }

  function headingsOfPieces(pieces) {
    var headings = [];
    pieces.forEach(function (piece) {
      piece.headings.forEach(function (heading) { headings.push(heading); });
    });
    return headings;
  }

  // When the new blocks hold headings with the slugs of those they replace, every later anchor
  // stays and the new headings take the replaced ones' anchors. Whether the outline changed.
  function keepAnchors(replaced, fresh, lineDelta) {
    var old = headingsOfPieces(replaced);
    var count = 0;
    fresh.forEach(function (piece) { count += piece.headings.length; });
    if (count !== old.length) return null;
    var k = 0;
    var changed = lineDelta !== 0;
    for (var i = 0; i < fresh.length; i++) {
      for (var h = 0; h < fresh[i].headings.length; h++, k++) {
        var heading = fresh[i].headings[h];
        if (heading.slug !== old[k].slug) return null;
        if (heading.id !== old[k].id) setAnchor(fresh[i], heading, old[k].id);
        if (heading.text !== old[k].text || heading.level !== old[k].level || heading.line !== old[k].line) changed = true;
      }
    }
    return changed;
  }

  // Heading anchors depend on the headings before them: those after the edit are set again.
  function renumberHeadings(pieces, from) {
    var slugs = [];
    pieces.forEach(function (piece) {
      piece.headings.forEach(function (heading) { slugs.push(heading.slug); });
    });
    var ids = OstrelRender.anchors(slugs);
    var k = 0;
    for (var i = 0; i < pieces.length; i++) {
      var piece = pieces[i];
      for (var h = 0; h < piece.headings.length; h++, k++) {
        var heading = piece.headings[h];
        if (i >= from && heading.id !== ids[k]) setAnchor(piece, heading, ids[k]);
      }
    }
  }

  // The new pieces between the old ones `first` and `end`, parsed from line `start` of the new
  // text; null when the new blocks do not meet the old ones there.
  function piecesBetween(markdown, starts, start, stop, last) {
    var sliceEnd = stop + lookahead;
    var text = markdown.slice(starts[start], sliceEnd < starts.length ? starts[sliceEnd] : markdown.length);
    capturedBlocks = null;
    var rendered = OstrelRender.render(text, { lineOffset: last.lineOffset + start, rawHtml: "allow", references: last.references });
    var blocks = capturedBlocks;
    capturedBlocks = null;
    if (blocks === null) return null;
    var boundary = stop - start;
    var kept = [];
    var meets = stop >= starts.length;
    for (var i = 0; i < blocks.length; i++) {
      var map = blocks[i].map;
      if (!map) return null;
      if (map[0] === boundary) meets = true;
      if (map[0] >= boundary) break;
      if (blocks[i].raw) return null;
      kept.push(blocks[i]);
    }
    if (!meets) return null;
    var pieces = piecesOf(kept);
    for (var p = 0; p < pieces.length; p++) pieces[p].key = pieceKey(pieces[p]);
    placePieces(pieces, rendered, last.lineOffset + start);
    return pieces;
  }

  // Updates the page in place for an edited version of the document shown; gives the new
  // pieces, or null when the whole document has to be rendered.
  function updateInPlace(markdown, lineOffset, frontKey, generation) {
    var last = state.last;
    var pieces = state.pieces;
    if (!last || !last.placed || !pieces || pieces.length === 0 || generation !== state.imageGeneration ||
        lineOffset !== last.lineOffset || frontKey !== last.frontKey || loneReturn.test(markdown)) return null;
    var old = last.markdown;
    var ends = sharedEnds(old, markdown);
    if (isAnotherText(old, ends)) return null;
    var prefix = ends.prefix;
    var suffix = ends.suffix;
    var changed = countBelow(last.starts, prefix + 1, Number) - 1;
    // The first old line after the change whose line break before it is unchanged too.
    var unchanged = countBelow(last.starts, old.length - suffix + 1, Number);
    var starts = editedLineStarts(last.starts, changed, unchanged, markdown, markdown.length - old.length);
    var lineDelta = starts.length - last.starts.length;
    var lineOf = function (piece) { return piece.from - lineOffset; };
    var first = Math.max(0, countBelow(pieces, changed - lookahead + 1, lineOf) - 1);
    var start = lineOf(pieces[first]) <= changed - lookahead ? lineOf(pieces[first]) : 0;
    var end = countBelow(pieces, unchanged, lineOf);
    var fresh = null;
    for (var step = 0; fresh === null && step < 5; step++) {
      var to = Math.min(pieces.length, end + (1 << step) - 1);
      var oldStop = to < pieces.length ? lineOf(pieces[to]) : last.starts.length;
      var stop = to < pieces.length ? oldStop + lineDelta : starts.length;
      var oldText = old.slice(last.starts[start], oldStop < last.starts.length ? last.starts[oldStop] : old.length);
      var newText = markdown.slice(starts[start], stop < starts.length ? starts[stop] : markdown.length);
      if ((oldText.indexOf("]:") !== -1 || newText.indexOf("]:") !== -1) && referencesOf(oldText) !== referencesOf(newText)) {
        return null;
      }
      for (var r = first; r < to; r++) {
        if (pieces[r].raw) return null;
      }
      fresh = piecesBetween(markdown, starts, start, stop, last);
      if (fresh === null && to === pieces.length) return null;
      end = to;
    }
    if (fresh === null) return null;

    var after = pieces.slice(end);
    if (lineDelta !== 0) {
      after.forEach(function (piece) {
        piece.from += lineDelta;
        piece.to += lineDelta;
        piece.line += lineDelta;
        piece.headings.forEach(function (heading) { heading.line += lineDelta; });
        moveLines(piece.nodes, lineDelta);
        // A raw piece's key holds its lines.
        if (piece.raw) piece.key = renewedKey();
      });
    }
    if (highlights.current.size > highlights.bound) startHighlighting();
    var fragments = buildPieces(fresh, generation);
    var before = null;
    for (var b = 0; b < after.length && before === null; b++) {
      before = after[b].nodes.find(standsInColumn) || null;
    }
    drawAgain(fresh, drawingsIn(pieces.slice(first, end)));
    for (var o = first; o < end; o++) {
      state.diagrams -= diagramsIn(pieces[o].nodes, "").length;
      pieces[o].nodes.forEach(function (node) { node.remove(); });
    }
    fresh.forEach(function (piece) { state.diagrams += diagramsIn(piece.nodes, "").length; });
    // One fragment: many blocks go in in groups, whatever their runs.
    var blocks = document.createDocumentFragment();
    fragments.forEach(function (fragment) { blocks.appendChild(fragment); });
    insertInColumn(blocks, before);
    removeEmptyGroups();
    fresh.forEach(function (piece) { piece.blocks = null; });
    var all = pieces.slice(0, first).concat(fresh, after);
    var outlineChanged = keepAnchors(pieces.slice(first, end), fresh, lineDelta);
    if (outlineChanged === null) {
      renumberHeadings(all, first);
      outlineChanged = true;
    }
    if (outlineChanged) state.outline = null;
    state.pieces = all;
    state.last = { markdown: markdown, lineOffset: lineOffset, frontKey: frontKey, starts: starts,
      references: last.references, placed: true, sequence: state.sequence };
    return fresh;
  }

  // The outline of the page as JSON text (one string crosses to the native side far faster than
  // thousands of objects), kept until an update changes it.
  function shownHeadings() {
    if (state.outline === null) {
      state.outline = JSON.stringify(headingsOfPieces(state.pieces).map(function (heading) {
        return { level: heading.level, text: heading.text, id: heading.id, line: heading.line };
      }));
    }
    return state.outline;
  }

  // Whether any of these pieces is on the page now: then the text is a version of the one shown,
  // and it is updated in place rather than shown anew.
  function sharesPieces(pieces, generation) {
    if (generation !== state.imageGeneration || !state.pieces) return false;
    var shown = new Set(state.pieces.map(function (piece) { return piece.key; }));
    return pieces.some(function (piece) { return shown.has(piece.key); });
  }

  // The text an edit of the last text shown makes, or null when the page holds another text
  // than the one the edit was made from.
  function editedText(edit) {
    var last = state.last;
    var keep = Number(edit.keep);
    var keepEnd = Number(edit.keepEnd);
    if (!last || last.sequence !== Number(edit.base) || !(keep >= 0) || !(keepEnd >= 0) ||
        keep + keepEnd > last.markdown.length) return null;
    return last.markdown.slice(0, keep) + String(edit.text) + last.markdown.slice(last.markdown.length - keepEnd);
  }


  // Ends the render of `sequence` (and any before it) under way or still to come: a newer
  // document waits. Pieces already shown stay until it comes; no "rendered" is said for them.
  function cutShort(sequence) {
    sequence = Number(sequence) | 0;
    if (sequence > state.cutThrough) state.cutThrough = sequence;
    if (streaming !== null && streaming.sequence <= sequence) streaming.cut();
    return true;
  }

  var cutResult = { cutShort: true };

  async function showDocument(input) {
    var sequence = Number(input.sequence) | 0;
    if (sequence <= state.cutThrough) return cutResult;
    var lineOffset = Number(input.lineOffset) | 0;
    var generation = Number(input.imageGeneration) | 0;
    var markdown = input.edit ? editedText(input.edit) : String(input.markdown || "");
    if (markdown === null) return { needsText: true };
    state.lineCount = lineOffset + linesIn(markdown);
    var frontKey = JSON.stringify(input.frontMatter === undefined ? null : input.frontMatter);
    state.sequence = sequence;
    clearFind();
    if (groupWatcher !== null) forgetGroupsGone();
    var kept = keptAside(markdown, lineOffset, frontKey);
    if (kept !== null) return shownAside(kept, generation, sequence);
    var fresh = updateInPlace(markdown, lineOffset, frontKey, generation);
    if (fresh !== null) {
      state.shownLength = markdown.length;
      markFirstScreen(sequence);
      applyChangeMarks();
      keepNarrowFirstColumns();
      report({ type: "rendered", sequence: sequence });
      renderDiagrams(sequence, fresh);
      takeDownDiscarded();
      return { headings: shownHeadings() };
    }
    startHighlighting();
    var firstShown = false;
    var coverOld = state.shownLength >= longText;
    if (markdown.length >= longText) aside = null;
    keeping = null;
    if (coverOld && markdown.length < longText && state.last && cover === null && content.firstChild !== null) {
      // Kept whole: none of its pieces goes into the short one.
      keeping = { last: state.last, pieces: state.pieces, outline: state.outline, frontMatterNode: state.frontMatterNode,
        imageGeneration: state.imageGeneration, diagramTheme: state.diagramTheme, enhanceDiagrams: state.enhanceDiagrams,
        nodes: null };
      state.pieces = [];
    }
    state.shownLength = markdown.length;
    if (markdown.length >= streamedText && (!state.last || isAnotherText(state.last.markdown, sharedEnds(state.last.markdown, markdown)))) {
      var streamed = await showStreamed(markdown, lineOffset, input.frontMatter, generation, sequence, coverOld);
      if (streamed.cut) {
        // What was shown of it stays, as pieces of no whole document, until the next one comes.
        state.last = null;
        state.outline = null;
        return cutResult;
      }
      if (cover !== null) {
        await afterNextPaint();
        closeCover();
      }
      if (streamed.pieces) {
        placePieces(streamed.pieces, streamed.rendered, lineOffset);
        return shownWhole(streamed, markdown, lineOffset, frontKey, sequence);
      }
      // The worker failed: the pieces it gave stay, and the whole is rendered here.
      firstShown = streamed.shown;
      if (firstShown) coverOld = false;
    }
    // A long new document: its start is shown first, from its start alone.
    var cut = firstShown ? 0 : firstScreenCut(markdown);
    if (cut > 0) {
      var start = piecesFor(markdown.slice(0, cut), lineOffset).pieces;
      if (!sharesPieces(start, generation)) {
        var unbuilt = showPieces(start, input.frontMatter, generation, true);
        state.pieces = start.slice(0, start.length - unbuilt.length);
        state.imageGeneration = generation;
        markFirstScreen(sequence);
        firstShown = true;
        await afterNextPaint();
        closeCover();
      }
    }
    var whole = piecesFor(markdown, lineOffset);
    var pieces = whole.pieces;
    var rest = showPieces(pieces, input.frontMatter, generation, coverOld);
    state.imageGeneration = generation;
    if (!firstShown) markFirstScreen(sequence);
    if (rest.length > 0 || cover !== null) {
      await afterNextPaint();
      closeCover();
      if (markdown.length >= streamedText) appendGrouped(content, buildPieces(rest, generation));
      else appendNodes(content, buildPieces(rest, generation));
    }
    return shownWhole(whole, markdown, lineOffset, frontKey, sequence);
  }

  // The end of showing a whole document, its pieces all on the page.
  function shownWhole(whole, markdown, lineOffset, frontKey, sequence) {
    var pieces = whole.pieces;
    // What the blocks were made from is needed no more; only markup and nodes are kept.
    for (var k = 0; k < pieces.length; k++) pieces[k].blocks = null;
    state.last = { markdown: markdown, lineOffset: lineOffset, frontKey: frontKey, starts: lineStartsOf(markdown),
      references: whole.rendered.references, placed: pieces.every(function (piece) { return piece.from === piece.from; }),
      sequence: sequence };
    highlights.bound = 2 * highlights.current.size + 64;
    keeping = null;
    if (isGroup(content.lastElementChild)) estimateGroup(content.lastElementChild);
    applyChangeMarks();
    keepNarrowFirstColumns();
    report({ type: "rendered", sequence: sequence });
    renderDiagrams(sequence);
    takeDownDiscarded();
    highlightRest();
    state.outline = JSON.stringify(headingsOf(whole.rendered));
    return { headings: state.outline };
  }

  // Reading positions: the block at the top of the view and how far into it the view starts.
  // The page's top-level elements follow one another down the page in the order of their lines,
  // so the place to look is found by halving, not by measuring every block of a long document.
  function lineBlocksOf(element) {
    var blocks = Array.prototype.slice.call(element.querySelectorAll("[data-line]"));
    if (element.hasAttribute("data-line")) blocks.unshift(element);
    return blocks;
  }

  function lineOf(element) {
    return Number(element.getAttribute("data-line"));
  }

  // The first top-level element at or after `from` that holds marked blocks; -1 before `to`.
  function markedChild(from, to) {
    for (var i = from; i < to; i++) {
      var child = content.children[i];
      if (child.hasAttribute("data-line") || child.querySelector("[data-line]") !== null) return i;
    }
    return -1;
  }

  function firstLineOf(child) {
    return lineOf(child.hasAttribute("data-line") ? child : child.querySelector("[data-line]"));
  }

  // The index of the first of these elements, in page order, that shows in the view or below it.
  function firstShowing(list) {
    var low = 0;
    var high = list.length;
    while (low < high) {
      var middle = (low + high) >> 1;
      if (endsBelow(list[middle], 0)) high = middle;
      else low = middle + 1;
    }
    return low;
  }

  // The first block showing at the top of the view: its line, how far into it the view starts,
  // and the gap above it when the view starts above it (between blocks, or over the page's margin).
  function topPlace() {
    var children = content.children;
    for (var c = firstShowing(children); c < children.length && !isAway(children[c]); c++) {
      var child = children[c];
      var place = null;
      if (isGroup(child)) {
        if (isUnlaid(child)) layOutGroup(child);
        var inner = child.children;
        for (var k = firstShowing(inner); k < inner.length && place === null; k++) place = placeIn(inner[k]);
      } else {
        place = placeIn(child);
      }
      if (place !== null) return place;
    }
    return { line: 0, offset: 0, gap: 0, block: null };
  }

  // The first marked block in `element` showing at the top of the view or below it; null when none.
  function placeIn(element) {
    var blocks = lineBlocksOf(element);
    for (var i = 0; i < blocks.length; i++) {
      var rect = blocks[i].getBoundingClientRect();
      if (rect.bottom > 0 && rect.height > 0) {
        var offset = rect.top < 0 ? Math.min(1, -rect.top / rect.height) : 0;
        return { line: lineOf(blocks[i]) | 0, offset: offset, gap: Math.max(0, rect.top), block: blocks[i] };
      }
    }
    return null;
  }

  function topAnchor() {
    // A view showing a spacer shows no place yet: the stretch comes to the one it stands for.
    landInSpacer();
    var place = topPlace();
    return { line: place.line, offset: place.offset };
  }

  // The last marked block at or above `line`, or null.
  function blockAtLine(line) {
    var low = 0;
    var high = content.children.length;
    while (low < high) {
      var middle = (low + high) >> 1;
      var marked = markedChild(middle, high);
      if (marked === -1 || firstLineOf(content.children[marked]) > line) high = middle;
      else low = marked + 1;
    }
    for (var c = low - 1; c >= 0; c--) {
      var blocks = lineBlocksOf(content.children[c]);
      if (blocks.length === 0) continue;
      var target = null;
      for (var i = 0; i < blocks.length && lineOf(blocks[i]) <= line; i++) target = blocks[i];
      return target;
    }
    return null;
  }

  // The next frame, or a short wait standing in for it on a page that gets no frames: the reader
  // stays hidden behind the rich-text editor, and a scroll waiting for a frame there held every
  // later update (and the outline it reports) until the reader showed again.
  function nextFrame() {
    return new Promise(function (resolve) {
      requestAnimationFrame(function () { resolve(); });
      setTimeout(resolve, frameWait);
    });
  }

  function linesIn(text) {
    var count = 1;
    for (var at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) count += 1;
    return count;
  }

  // The place read is kept across a change of the page's width: the text re-wraps, and the same
  // scroll offset would show another part of the document than the one the reader was at. The
  // block at the top is noted whenever the view moves or the page's height changes, and brought
  // back to the top once the column has its new width.
  var placeRead = null;

  function columnWidth() {
    return content.getBoundingClientRect().width;
  }

  function notePlace() {
    var width = columnWidth();
    // The width changed and the column has yet to be told: what shows now is not the place read.
    if (placeRead !== null && width !== placeRead.width) return;
    var place = topPlace();
    place.top = window.scrollY <= 0;
    place.width = width;
    placeRead = place;
  }

  // The page was moved to a place on purpose, at the width it has now.
  function notePlaceNow() {
    placeRead = null;
    notePlace();
  }

  function keepPlace() {
    var width = columnWidth();
    if (placeRead === null || width === placeRead.width) {
      notePlace();
      return;
    }
    var place = placeRead;
    place.width = width;
    if (place.top) {
      toPageTop();
    } else {
      var target = place.block !== null && place.block.isConnected ? place.block : blockAtLine(place.line);
      if (target !== null) {
        scrollSettled(function () {
          layOutAround(target);
          var rect = target.getBoundingClientRect();
          window.scrollTo(0, Math.max(0, window.scrollY + rect.top + place.offset * rect.height - place.gap));
        });
      }
    }
    // The page moved to stay where it was, not because the reader scrolled: the bars stay.
    state.lastScrollY = window.scrollY;
  }

  var contentObservers = [];
  if (typeof ResizeObserver === "function") {
    contentObservers.push(new ResizeObserver(keepPlace));
    // Only a change of width can make a table's first column narrow or wide for its box.
    var contentWidth = -1;
    contentObservers.push(new ResizeObserver(function (entries) {
      var width = entries[entries.length - 1].contentRect.width;
      if (width === contentWidth) return;
      contentWidth = width;
      keepNarrowFirstColumns();
    }));
  }
  function observeContent(page) {
    contentObservers.forEach(function (observer) { observer.observe(page); });
  }
  function unobserveContent(page) {
    contentObservers.forEach(function (observer) { observer.unobserve(page); });
  }
  observeContent(content);

  async function scrollToAnchor(line, offset) {
    line = Number(line) | 0;
    offset = Math.max(0, Math.min(1, Number(offset) || 0));
    await nextFrame();
    // A line past the source's last is its end: the page goes to its own end, which its last
    // top line, in a narrow reader, stops short of.
    if (state.lineCount > 0 && line >= state.lineCount) {
      toPageEnd();
      notePlaceNow();
      return true;
    }
    var target = blockAtLine(line);
    // The start of the first block is the start of the page: going to the block itself would
    // leave the page's top margin, and what stands above the block, out of view.
    if (target === null || (offset === 0 && target === content.querySelector("[data-line]"))) {
      toPageTop();
      notePlaceNow();
      return true;
    }
    scrollSettled(function () {
      layOutAround(target);
      var rect = target.getBoundingClientRect();
      window.scrollTo(0, window.scrollY + rect.top + offset * rect.height);
    });
    notePlaceNow();
    return true;
  }

  // A frame drawn, or a long while without one: a page that stopped drawing holds nobody up for good.
  function drawnFrame() {
    return new Promise(function (resolve) {
      requestAnimationFrame(function () { resolve(); });
      setTimeout(resolve, 1500);
    });
  }

  // Ends once the page as it stands now has been drawn: a frame begun after the one that drew it.
  // Its view shows the place a scroll took it to only then, not as the scroll returns.
  async function drawn() {
    await drawnFrame();
    await drawnFrame();
    return true;
  }

  function setAppearance(values) {
    values = values || {};
    var root = document.documentElement;
    root.setAttribute("data-theme", values.theme === "dark" ? "dark" : "light");
    var size = Number(values.fontSize);
    if (Number.isFinite(size) && size > 0) root.style.setProperty("--font-size", size + "px");
    if (typeof values.bodyFont === "string") root.style.setProperty("--body-font", values.bodyFont);
    if (typeof values.codeFont === "string") root.style.setProperty("--code-font", values.codeFont);
    root.classList.toggle("expand-wide-tables", values.expandWideTables === true);
    root.classList.toggle("freeze-table-headers", values.freezeTableHeaders === true);
    keepNarrowFirstColumns();
    var enhanceDiagrams = values.enhanceDiagrams !== false;
    var diagramTheme = values.theme === "dark" ? "dark" : "default";
    var themeChanged = diagramTheme !== state.diagramTheme;
    if (enhanceDiagrams !== state.enhanceDiagrams || themeChanged) {
      state.enhanceDiagrams = enhanceDiagrams;
      state.diagramTheme = diagramTheme;
      // Drawn diagrams are drawn again in the new theme; a library still loading takes it up then.
      if (themeChanged) configureDiagrams();
      if (!enhanceDiagrams || themeChanged) showDiagramSources();
      if (state.sequence > 0) whenShown(function () { renderDiagrams(state.sequence); });
    }
    var colours = values.palette && values.palette[values.theme === "dark" ? "dark" : "light"];
    ["background", "raised", "link"].forEach(function (name) {
      var property = { background: "--page-background", raised: "--raised-background", link: "--link" }[name];
      if (colours && typeof colours[name] === "string") root.style.setProperty(property, colours[name]);
      else root.style.removeProperty(property);
    });
  }

  // Change marks: a top-level block is a section from its line to the next block's line.
  function applyChangeMarks() {
    if (state.changed.length === 0) {
      if (!state.marksShown) return 0;
      state.marksShown = false;
      var shown = content.querySelectorAll(":scope > .changed-section, :scope > .block-group > .changed-section");
      for (var s = 0; s < shown.length; s++) shown[s].classList.remove("changed-section");
      return 0;
    }
    var marked = 0;
    var blocks = topBlocks().filter(function (element) {
      return element.hasAttribute("data-line") || element.querySelector(":scope > [data-line]");
    });
    for (var i = 0; i < blocks.length; i++) {
      var element = blocks[i];
      var first = element.hasAttribute("data-line") ? element : element.querySelector(":scope > [data-line]");
      var start = Number(first.getAttribute("data-line"));
      var next = blocks[i + 1];
      var nextFirst = next ? (next.hasAttribute("data-line") ? next : next.querySelector(":scope > [data-line]")) : null;
      var end = nextFirst ? Number(nextFirst.getAttribute("data-line")) : Infinity;
      var hit = state.changed.some(function (range) { return range[0] < end && range[1] > start; });
      element.classList.toggle("changed-section", hit);
      if (hit) marked += 1;
    }
    state.marksShown = marked > 0;
    return marked;
  }

  function markChanged(ranges) {
    state.changed = (Array.isArray(ranges) ? ranges : []).filter(function (range) {
      return Array.isArray(range) && range.length === 2 && Number.isFinite(range[0]) && Number.isFinite(range[1]);
    });
    return applyChangeMarks();
  }

  function clearChanged() {
    state.changed = [];
    applyChangeMarks();
  }

  // Find: matches are wrapped in marks; the current one is scrolled into view.
  function clearFind() {
    // Every mark on the page is one that find made.
    if (state.find.marks.length === 0) {
      state.find = { query: "", marks: [], index: -1 };
      return;
    }
    var marks = content.querySelectorAll("mark.find-match");
    for (var i = 0; i < marks.length; i++) {
      var mark = marks[i];
      var parent = mark.parentNode;
      while (mark.firstChild) parent.insertBefore(mark.firstChild, mark);
      parent.removeChild(mark);
      parent.normalize();
    }
    state.find = { query: "", marks: [], index: -1 };
  }

  function findResult() {
    return { count: state.find.marks.length, index: state.find.index };
  }

  function showCurrent() {
    state.find.marks.forEach(function (mark, i) { mark.classList.toggle("current", i === state.find.index); });
    var current = state.find.marks[state.find.index];
    if (current) {
      scrollSettled(function () {
        layOutAround(current);
        current.scrollIntoView({ block: "center" });
      });
    }
  }

  function find(query) {
    clearFind();
    query = String(query || "");
    if (query === "") return findResult();
    highlightIn(content);
    var needle = query.toLocaleLowerCase();
    var walker = document.createTreeWalker(content, NodeFilter.SHOW_TEXT, {
      acceptNode: function (node) {
        return node.parentElement && node.parentElement.closest("svg, style, script")
          ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT;
      },
    });
    var nodes = [];
    while (walker.nextNode()) nodes.push(walker.currentNode);
    var marks = [];
    nodes.forEach(function (node) {
      var text = node.nodeValue;
      var lower = text.toLocaleLowerCase();
      if (lower.length !== text.length) return;
      var at = lower.indexOf(needle);
      var current = node;
      var consumed = 0;
      while (at !== -1) {
        var match = current.splitText(at - consumed);
        var rest = match.splitText(needle.length);
        var mark = document.createElement("mark");
        mark.className = "find-match";
        match.parentNode.insertBefore(mark, match);
        mark.appendChild(match);
        marks.push(mark);
        current = rest;
        consumed = at + needle.length;
        at = lower.indexOf(needle, consumed);
      }
    });
    state.find = { query: query, marks: marks, index: marks.length > 0 ? 0 : -1 };
    showCurrent();
    return findResult();
  }

  function step(direction) {
    var count = state.find.marks.length;
    if (count === 0) return findResult();
    state.find.index = (state.find.index + direction + count) % count;
    showCurrent();
    return findResult();
  }

  // Reports from the page: links, escape, scrolling.
  document.addEventListener("click", function (event) {
    var link = event.target.closest ? event.target.closest("a[href]") : null;
    if (!link) return;
    event.preventDefault();
    var href = link.getAttribute("href");
    if (href.charAt(0) === "#") {
      var target = document.getElementById(decodeURIComponent(href.slice(1)));
      if (target) {
        scrollSettled(function () {
          layOutAround(target);
          target.scrollIntoView();
        });
      }
      return;
    }
    // A target too long for a message is dropped by the bridge; a cut one would open elsewhere.
    report({ type: "link", href: href });
  }, true);

  document.addEventListener("keydown", function (event) {
    if (event.key === "Escape") report({ type: "escape" });
    else if (!event.defaultPrevented && endsOfPage(event)) event.preventDefault();
  });

  // Home and End while groups wait unlaid: the engine's own scroll there goes by steps, and the
  // view held still as groups above it are laid out stops it short. The page goes there at once.
  // So too while diagrams are drawn: the engine's scroll ends where the end was when the key was
  // pressed, short of the end that drawn diagrams pushed down meanwhile.
  function endsOfPage(event) {
    if ((event.key !== "Home" && event.key !== "End") || event.altKey || event.shiftKey || event.metaKey) return false;
    var waitsUnlaid = groupWatcher !== null && content.querySelector(":scope > .block-group.unlaid") !== null;
    if (!waitsUnlaid && diagramsDrawing === 0) return false;
    if (event.key === "End") {
      toPageEnd();
    } else {
      scrollSettled(toPageTop);
    }
    notePlaceNow();
    return true;
  }

  var anchorTimer = null;
  var placeNoted = false;
  window.addEventListener("scroll", function () {
    var y = window.scrollY;
    if (Math.abs(y - state.lastScrollY) > 8) {
      report({ type: "chrome", hidden: y > state.lastScrollY && y > 0 });
      state.lastScrollY = y;
    }
    if (!placeNoted) {
      // Once a frame at most: the place is found by measuring blocks.
      placeNoted = true;
      requestAnimationFrame(function () {
        placeNoted = false;
        if (!landInSpacer()) recentreStretch(false);
        notePlace();
      });
    }
    if (anchorTimer !== null) clearTimeout(anchorTimer);
    anchorTimer = setTimeout(function () {
      anchorTimer = null;
      var anchor = topAnchor();
      report({ type: "anchor", line: anchor.line, offset: anchor.offset });
    }, 150);
  }, { passive: true });

  var reader = {
    update: update,
    cutShort: cutShort,
    topAnchor: function () { return whenShown(topAnchor); },
    scrollToAnchor: function (line, offset) { return whenShown(function () { return scrollToAnchor(line, offset); }); },
    drawn: function () { return whenShown(drawn); },
    setAppearance: setAppearance,
    markChanged: function (ranges) { return whenShown(function () { return markChanged(ranges); }); },
    clearChanged: function () { return whenShown(clearChanged); },
    find: function (query) { return whenShown(function () { return find(query); }); },
    findNext: function () { return whenShown(function () { return step(1); }); },
    findPrevious: function () { return whenShown(function () { return step(-1); }); },
    clearFind: function () { return whenShown(clearFind); },
    reloadImages: function (generation) { return whenShown(function () { return reloadImages(generation); }); },
    // How many of the current render's diagrams are drawn, of how many it draws, and how many
    // of those were offered drawings.
    diagramProgress: function () {
      var now = diagramProgress;
      return { sequence: now.sequence, drawn: now.drawn, count: now.count, reused: now.reused };
    },
    offerDrawings: offerDrawings,
    drawnDiagrams: drawnDiagrams,
    // For export mode, where the whole document is laid out and copied as it is.
    highlightAllCode: function () { highlightIn(content); },
    // The heights past which a column shows in stretches, and theirs: lowered by tests, which
    // could not afford a document of tens of megabytes.
    setStretchLimits: function (limits) {
      tallHeight = limits.tall;
      stretchHeight = limits.stretch;
      stretchEdge = limits.edge;
      pageHeight = limits.page;
    },
  };

  report({ type: "ready" });
  return reader;
})();
