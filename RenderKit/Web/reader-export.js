// Export mode of the reader page: the calls the off-screen export renderer makes once the
// document is shown. Loaded after reader.js; adds to OstrelReader.
(function (reader) {
  "use strict";

  if (typeof reader !== "object" || reader === null) return;
  var content = document.getElementById("content");

  function setExportMode(on) {
    document.documentElement.classList.toggle("export-mode", !!on);
  }

  function documentImages() {
    return Array.prototype.slice.call(content.querySelectorAll("img[src]"));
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
    return Array.prototype.slice.call(content.querySelectorAll("pre.mermaid[data-processed] svg"));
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
    var copy = content.cloneNode(true);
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

  function prepareForPrinting() {
    hideFromScreen();
    if (preparedForPrinting) return 0;
    preparedForPrinting = true;
    var nodes = Array.prototype.slice.call(content.childNodes);
    content.replaceChildren();
    var blocks = document.createDocumentFragment();
    nodes.forEach(function (node) { blocks.appendChild(node); });
    var headings = keepHeadingsWithNext(blocks);
    groupForPrinting(blocks);
    content.appendChild(blocks);
    return headings;
  }

  // What a printed PDF can link: in document order, each link to the web or to a mail address with
  // its text, each in-document link with the id it leads to, and each element such a link leads
  // to. The printer drops links; the native side finds these texts in its pages again.
  function linkItems() {
    var inside = new Set();
    content.querySelectorAll("a[href^='#']").forEach(function (link) {
      try {
        inside.add(decodeURIComponent(link.getAttribute("href").slice(1)));
      } catch (error) {}
    });
    var items = [];
    content.querySelectorAll("a[href], [id]").forEach(function (element) {
      var text = element.textContent || "";
      if (element.id && inside.has(element.id)) items.push({ kind: "target", text: text, targetID: element.id });
      if (element.localName !== "a" || !element.hasAttribute("href")) return;
      var href = element.getAttribute("href");
      if (href.charAt(0) === "#") {
        var id = "";
        try {
          id = decodeURIComponent(href.slice(1));
        } catch (error) {
          return;
        }
        items.push({ kind: "link", text: text, targetID: id });
      } else if (/^(https?:|mailto:)/i.test(href)) {
        items.push({ kind: "link", text: text, uri: element.href });
      }
    });
    return items;
  }

  reader.setExportMode = setExportMode;
  reader.imagesSettled = imagesSettled;
  reader.diagramRects = diagramRects;
  reader.exportImages = exportImages;
  reader.exportHTML = exportHTML;
  reader.prepareForPrinting = prepareForPrinting;
  reader.linkItems = linkItems;
})(typeof OstrelReader === "undefined" ? null : OstrelReader);
