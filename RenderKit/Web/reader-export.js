// Export mode of the reader page: the calls the off-screen export renderer makes once the
// document is shown. Loaded after reader.js; adds to OstrelReader.
(function (reader) {
  "use strict";

  if (typeof reader !== "object" || reader === null) return;
  // The page's column: the reader puts a new one in when a long document is shown anew.
  function column() {
    return document.getElementById("content");
  }

  // A document shown before export mode came (a page loaded anew meanwhile) may hold code its
  // reader highlights only near the view: the whole is highlighted, as it is laid out and copied.
  function setExportMode(on) {
    document.documentElement.classList.toggle("export-mode", !!on);
    if (on && typeof reader.highlightAllCode === "function") reader.highlightAllCode();
  }

  function documentImages() {
    return Array.prototype.slice.call(column().querySelectorAll("img[src]"));
  }

  // Resolves once every image has loaded or failed, or when `milliseconds` have passed.
  function imagesSettled(milliseconds) {
    var limit = Math.max(1, Number(milliseconds) || 1);
    var pending = documentImages().filter(function (image) { return !image.complete; });
    if (pending.length === 0) return Promise.resolve(0);
    return new Promise(function (resolve) {
      var left = pending.length;
      var timer = setTimeout(function () { resolve(left); }, limit);
      var done = function () {
        left -= 1;
        if (left === 0) {
          clearTimeout(timer);
          resolve(0);
        }
      };
      pending.forEach(function (image) {
        image.addEventListener("load", done, { once: true });
        image.addEventListener("error", done, { once: true });
      });
    });
  }

  function drawnDiagrams() {
    return Array.prototype.slice.call(column().querySelectorAll("pre.mermaid[data-processed] svg"));
  }

  function diagramRects() {
    showOnScreen();
    return drawnDiagrams().map(function (svg) {
      var box = svg.getBoundingClientRect();
      return { x: box.left + window.scrollX, y: box.top + window.scrollY, width: box.width, height: box.height };
    });
  }

  // Image sources as the page asks for them: document images through the asset scheme,
  // remote ones as written. Inline data is already self-contained.
  function exportImages() {
    var seen = new Set();
    var sources = [];
    documentImages().forEach(function (image) {
      var source = image.getAttribute("src");
      if (!source || /^data:/i.test(source) || seen.has(source)) return;
      seen.add(source);
      sources.push(source);
    });
    return sources;
  }

  // The body as it is shown, each image source replaced through `map`; an image left out of
  // the map keeps only its text, so the exported file asks for nothing.
  function exportHTML(map) {
    var images = map !== null && typeof map === "object" ? map : {};
    var copy = column().cloneNode(true);
    copy.querySelectorAll("img").forEach(function (image) {
      var source = image.getAttribute("src") || "";
      image.removeAttribute("data-source");
      image.removeAttribute("srcset");
      if (/^data:/i.test(source)) return;
      if (Object.prototype.hasOwnProperty.call(images, source) && typeof images[source] === "string") {
        image.setAttribute("src", images[source]);
      } else {
        image.removeAttribute("src");
      }
    });
    copy.querySelectorAll("mark.find-match").forEach(function (mark) {
      mark.replaceWith(document.createTextNode(mark.textContent));
    });
    return copy.innerHTML;
  }

  function isHeading(element) {
    return /^H[1-6]$/.test(element.tagName);
  }

  // A heading and the block after it print on one page where they fit together.
  function keepHeadingsWithNext(root) {
    var headings = Array.prototype.slice.call(root.querySelectorAll("h1, h2, h3, h4, h5, h6"));
    headings.forEach(function (heading) {
      var parent = heading.parentNode;
      if (parent && parent.classList && parent.classList.contains("keep-with-next")) return;
      var next = heading.nextElementSibling;
      var group = document.createElement("div");
      group.className = "keep-with-next";
      parent.insertBefore(group, heading);
      group.appendChild(heading);
      if (next && !isHeading(next)) group.appendChild(next);
    });
    return headings.length;
  }

  // Printing paints each page by walking every child of the blocks it crosses, so a long
  // document's thousands of top-level blocks were walked again for each of its thousands of
  // pages. Nested plain groups of a few dozen blocks let a page pass over whole groups; margins
  // collapse through blocks without borders or padding, so nothing moves on the page.
  var printGroupSize = 48;

  // Groups are made in place, outermost first, so that each block moves only once.
  function groupForPrinting(root) {
    var nodes = Array.prototype.slice.call(root.childNodes);
    var levels = 0;
    while (Math.pow(printGroupSize, levels + 1) < nodes.length) levels += 1;
    if (levels === 0) return;
    var open = [];
    nodes.forEach(function (node, index) {
      for (var level = 0; level < levels; level++) {
        if (index % Math.pow(printGroupSize, levels - level) !== 0) continue;
        var group = document.createElement("div");
        group.className = "print-group";
        (level === 0 ? root : open[level - 1]).appendChild(group);
        open[level] = group;
      }
      open[levels - 1].appendChild(node);
    });
  }

  // While the page stands prepared for printing, its blocks are left out of the screen's layout:
  // the print lays them out again at the paper's width, and laying the whole rearranged document
  // out for the screen in between took as long as the print itself. What needs the blocks' places
  // on the screen (the diagrams' snapshots) shows them again first.
  var screenHiding = null;

  function hideFromScreen() {
    if (screenHiding === null) {
      screenHiding = document.createElement("style");
      screenHiding.textContent = "@media screen { #content { display: none; } }";
    }
    if (!screenHiding.parentNode) document.head.appendChild(screenHiding);
  }

  function showOnScreen() {
    if (screenHiding !== null && screenHiding.parentNode) screenHiding.remove();
  }

  // The page as it is printed; arranged once per page. The blocks leave the document in one
  // step, are arranged while nothing of them is shown, and come back in one step: moved one by
  // one inside the shown page, every move of thousands restyled and notified the whole page.
  var preparedForPrinting = false;

  // A drawing (an SVG badge) prints as lines, not as a picture, so the PDF would not say where it
  // is. A faint picture under every linked image, stretched over its box, prints as a picture at
  // that place; over a picture it is a twin the native side passes over.
  var markSource = "data:image/png;base64," +
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFElEQVR42mP4//8/IxAzMYAIEAcAcc0L++l6ok8AAAAASUVORK5CYII=";
  var linkedImagePlaces = "@media print { #content a img { background: url(" + markSource +
    ") 0 0 / 100% 100% no-repeat !important; } }" +
    " #print-mark-probe { position: absolute; left: -100px; top: 0; width: 2px; height: 2px;" +
    " background: url(" + markSource + ") 0 0 / 100% 100% no-repeat; pointer-events: none; }" +
    " @media print { #print-mark-probe { display: none; } }";
  var markDecoded = null;

  // The printer draws a background only if its picture is loaded when the page is laid out for
  // the paper; one that comes later is left out, and the drawing loses its link. An element kept
  // off the screen holds the mark as its own background, so the page loads it before printing,
  // and printing waits until a picture of the same source has decoded: for a moment at most.
  function loadMark() {
    if (markDecoded === null) {
      var probe = document.createElement("div");
      probe.id = "print-mark-probe";
      probe.setAttribute("aria-hidden", "true");
      document.body.appendChild(probe);
      var picture = new Image();
      picture.src = markSource;
      markDecoded = picture.decode().catch(function () {}).then(function () { return picture; });
    }
    var waited = new Promise(function (resolve) { setTimeout(resolve, 3000); });
    return Promise.race([markDecoded, waited]);
  }

  // The last printed block, and the last of each block around it, are marked to end without
  // space below them (reader.css).
  function markLastBlocks() {
    var last = function (parent) {
      var child = parent.lastElementChild;
      while (child !== null && printsNothing(child)) child = child.previousElementSibling;
      return child;
    };
    for (var block = last(column()); block !== null; block = last(block)) block.classList.add("print-last");
  }

  // How far a table runs past its box, as a share of the box's width: above 1 when it is wider.
  function overrun(box) {
    var table = box.querySelector(":scope > table");
    var row = table !== null && table.rows.length > 0 ? table.rows[0] : null;
    var place = box.getBoundingClientRect();
    if (row === null || !(place.width > 0)) return 1;
    // The outer half of a collapsed border lies past the row's box.
    return (row.getBoundingClientRect().right + 1 - place.left) / place.width;
  }

  // The share of their text size the printed blocks are given, so that the widest table fits the
  // column: a table wider than the column ran past the paper's edge, and its last columns were cut
  // off. Everything in the blocks is sized by their text, so the page shrinks as a whole; zooming
  // instead stops at a smallest text size, and the table stayed too wide. Small text is not exactly
  // large text scaled, so the wide tables are measured at the size found, a few times over, until
  // they fit. `boxes` stand at their printed widths.
  function printFit(boxes) {
    var wide = boxes.filter(function (box) { return overrun(box) > 1; });
    var fit = 1;
    for (var round = 0; round < 8 && wide.length > 0; round++) {
      var widest = wide.reduce(function (most, box) { return Math.max(most, overrun(box)); }, 0);
      if (!(widest > 1) || !Number.isFinite(widest)) break;
      fit = fit / widest * 0.998;
      wide.forEach(function (box) { box.style.fontSize = fit * 100 + "%"; });
    }
    wide.forEach(function (box) { box.style.removeProperty("font-size"); });
    return fit > 0 && fit < 1 ? fit : 1;
  }

  // Printed code wraps: the printer clips a code block's box at the column, and what scrolled
  // sideways on screen was cut from the paper.
  var printedCode = "@media print { pre { overflow: visible; white-space: pre-wrap; overflow-wrap: anywhere; }" +
    " pre code { white-space: inherit; } }";

  // Printed table rows are blocks of cells, each given its share of the table's width as measured
  // here: the printer split a table row across two pages, and a row at the top of a page had no
  // line above it, its top line being the row's before it. A block row stays whole on one page and
  // draws both its lines; each overlaps its neighbour's by a pixel, so that the lines stay single,
  // and is a pixel wider for the border it no longer shares.
  // Shares, not widths, so that a column a little narrower than measured still holds the table.
  // Rows spanning rows keep the table's own layout.
  var printedRows = "@media print {" +
    " .print-rows { display: block; width: var(--print-width); }" +
    " .print-rows > * { display: block; }" +
    " .print-rows tr { display: flex; break-inside: avoid; }" +
    " .print-rows tr + tr, .print-rows > * + * > tr:first-child { margin-top: -1px; }" +
    " .print-rows :is(th, td) { display: block; flex: none; box-sizing: border-box;" +
    " width: calc(var(--print-width) + 1px); margin-left: -1px; }" +
    " .print-rows tr > :first-child { margin-left: 0; } }";

  // Each table's share of its box and each cell's share of its table, at the printed text size;
  // all read before any is set, so that the page is laid out once.
  function keepCellWidths(boxes, fit) {
    var tables = [];
    boxes.forEach(function (box) {
      var table = box.querySelector(":scope > table");
      if (table !== null && table.rows.length > 0 && table.querySelector("[rowspan]:not([rowspan='1'])") === null) tables.push(table);
    });
    if (fit < 1) boxes.forEach(function (box) { box.style.fontSize = fit * 100 + "%"; });
    var shares = tables.map(function (table) {
      var box = table.parentElement.getBoundingClientRect().width;
      var width = table.rows[0].getBoundingClientRect().width;
      var cells = Array.prototype.map.call(table.querySelectorAll("th, td"), function (cell) {
        return { cell: cell, share: cell.getBoundingClientRect().width / width * 100 };
      });
      return { table: table, share: Math.min(100, width / box * 100), cells: cells };
    });
    boxes.forEach(function (box) { box.style.removeProperty("font-size"); });
    shares.forEach(function (measured) {
      if (!(measured.share > 0)) return;
      measured.table.style.setProperty("--print-width", measured.share + "%");
      measured.cells.forEach(function (item) { item.cell.style.setProperty("--print-width", item.share + "%"); });
      measured.table.classList.add("print-rows");
    });
  }

  // The tables are measured as they are printed: in a column as wide as the printed one, for the
  // paper's width in CSS pixels; again for another paper.
  var tablesMeasuredFor = null;
  var fitStyle = null;

  function measureTablesFor(printableWidth) {
    var boxes = Array.prototype.slice.call(column().querySelectorAll(".table-scroll"));
    if (fitStyle === null) {
      fitStyle = document.createElement("style");
      document.head.appendChild(fitStyle);
    }
    fitStyle.textContent = "";
    if (boxes.length === 0) return;
    var style = getComputedStyle(column());
    var padding = (parseFloat(style.paddingLeft) || 0) + (parseFloat(style.paddingRight) || 0);
    var widest = parseFloat(style.maxWidth);
    // A hundredth to spare: a cell measured just wide enough for its longest word broke it in two.
    var printed = (Math.min(Number.isFinite(widest) ? widest : printableWidth, printableWidth) - padding) * 0.99;
    var narrower = column().clientWidth - padding - printed;
    if (Number.isFinite(narrower) && narrower !== 0) {
      var widths = boxes.map(function (box) { return box.getBoundingClientRect().width - narrower; });
      boxes.forEach(function (box, index) { box.style.width = Math.max(1, widths[index]) + "px"; });
    }
    var fit = printFit(boxes);
    keepCellWidths(boxes, fit);
    boxes.forEach(function (box) { box.style.removeProperty("width"); });
    fitStyle.textContent = fit < 1 ? "@media print { #content > * { font-size: " + Math.floor(fit * 1e6) / 1e4 + "%; } }" : "";
  }

  // Resolves with the number of headings kept with their next block once the page is ready to print.
  function prepareForPrinting(printableWidth) {
    var width = Number(printableWidth);
    if (width > 0 && width < 100000 && width !== tablesMeasuredFor) {
      showOnScreen();
      measureTablesFor(width);
      tablesMeasuredFor = width;
    }
    hideFromScreen();
    if (preparedForPrinting) return loadMark().then(function () { return 0; });
    preparedForPrinting = true;
    var places = document.createElement("style");
    places.textContent = linkedImagePlaces + printedRows + printedCode;
    document.head.appendChild(places);
    var nodes = Array.prototype.slice.call(column().childNodes);
    column().replaceChildren();
    var blocks = document.createDocumentFragment();
    nodes.forEach(function (node) { blocks.appendChild(node); });
    var headings = keepHeadingsWithNext(blocks);
    groupForPrinting(blocks);
    column().appendChild(blocks);
    markLastBlocks();
    return loadMark().then(function () { return headings; });
  }

  // Text as the printed PDF gives it back: each character in its compatibility form (ligatures as
  // their letters), without white space or soft hyphens.
  function comparable(text) {
    if (/^[\x00-\x7f]*$/.test(text)) return text.replace(/\s+/g, "");
    var plain = "";
    for (var character of text) {
      if (character === "\u00ad") continue;
      plain += character.normalize("NFKC").replace(/\s+/g, "");
    }
    return plain;
  }

  function printsNothing(element) {
    var name = element.localName;
    if (name === "style" || name === "script" || name === "template" || element.hidden) return true;
    var parent = element.parentElement;
    return parent !== null && parent.localName === "details" && !parent.open && name !== "summary";
  }

  function linkAddress(link) {
    var href = link.getAttribute("href");
    if (href.charAt(0) === "#") {
      try {
        return { targetID: decodeURIComponent(href.slice(1)) };
      } catch (error) {
        return null;
      }
    }
    return /^(https?:|mailto:)/i.test(href) ? { uri: link.href } : null;
  }

  // Places of an item's text in the printed text, from `from` up to (not at) `before`.
  function occurrences(text, wanted, from, before) {
    var count = 0;
    if (wanted.length === 0) return 0;
    for (var at = text.indexOf(wanted, from); at !== -1 && at < before; at = text.indexOf(wanted, at + 1)) count += 1;
    return count;
  }

  // What a printed PDF can link: in document order, each link to the web or to a mail address, each
  // in-document link with the id it leads to, and each element such a link leads to. The printer
  // drops links; the native side finds them in its pages again. A link is found by its printed text:
  // `skip` says how many times that text is printed first, counted from where the item before it
  // begins, so that the same words earlier on the page are passed over. Its pictures are found
  // among the printed pictures: `pictures` lists each loaded picture's width over height in page
  // order, and a link's `pictures` the places of its own in that list.
  function linkItems() {
    var inside = new Set();
    column().querySelectorAll("a[href^='#']").forEach(function (link) {
      try {
        inside.add(decodeURIComponent(link.getAttribute("href").slice(1)));
      } catch (error) {}
    });
    var pieces = [];
    var length = 0;
    var items = [];
    var pictures = [];
    var openLinks = [];
    var visit = function (node) {
      if (node.nodeType === Node.TEXT_NODE) {
        var piece = comparable(node.data);
        pieces.push(piece);
        length += piece.length;
        return;
      }
      if (node.nodeType !== Node.ELEMENT_NODE || printsNothing(node)) return;
      var own = [];
      if (node.id && inside.has(node.id)) own.push({ kind: "target", targetID: node.id, at: length });
      var address = node.localName === "a" && node.hasAttribute("href") ? linkAddress(node) : null;
      var link = null;
      if (address !== null) {
        link = { kind: "link", uri: address.uri || "", targetID: address.targetID || "", at: length, pictures: [] };
        own.push(link);
        openLinks.push(link);
      }
      own.forEach(function (item) { items.push(item); });
      if (node.localName === "img" && node.complete && node.naturalWidth > 0 && node.naturalHeight > 0) {
        pictures.push(node.naturalWidth / node.naturalHeight);
        if (openLinks.length > 0) openLinks[openLinks.length - 1].pictures.push(pictures.length - 1);
      }
      for (var child = node.firstChild; child !== null; child = child.nextSibling) visit(child);
      own.forEach(function (item) { item.end = length; });
      if (link !== null) openLinks.pop();
    };
    for (var child = column().firstChild; child !== null; child = child.nextSibling) visit(child);
    var text = pieces.join("");
    var from = 0;
    items.forEach(function (item) {
      item.text = text.slice(item.at, item.end);
      // A target is known by how its text begins; the links inside it come after its start.
      if (item.kind === "target") item.text = Array.from(item.text).slice(0, 48).join("");
      item.skip = occurrences(text, item.text, from, item.at);
      if (item.text.length > 0) from = item.at;
      delete item.at;
      delete item.end;
    });
    return { items: items, pictures: pictures };
  }

  reader.setExportMode = setExportMode;
  reader.imagesSettled = imagesSettled;
  reader.diagramRects = diagramRects;
  reader.exportImages = exportImages;
  reader.exportHTML = exportHTML;
  reader.prepareForPrinting = prepareForPrinting;
  reader.linkItems = linkItems;
})(typeof OstrelReader === "undefined" ? null : OstrelReader);
