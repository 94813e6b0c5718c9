// OstrelReader: the reader page object. The native controller calls it with named arguments;
// the page reports back through the bridge script (see bridge.js).
var OstrelReader = (function () {
  "use strict";

  var content = document.getElementById("content");
  var state = {
    sequence: 0,
    imageGeneration: null,
    enhanceDiagrams: true,
    changed: [],
    find: { query: "", marks: [], index: -1 },
    lastScrollY: 0,
  };

  function report(message) {
    var text = JSON.stringify(message);
    document.dispatchEvent(new CustomEvent("ostrelmd-report", { detail: text }));
  }

  if (typeof mermaid === "object" && mermaid !== null) {
    mermaid.initialize({ startOnLoad: false, securityLevel: "strict" });
  }

  // Sanitising: raw HTML in documents is allowed but goes through DOMPurify; ids and the line
  // marks of the renderer are kept.
  function sanitize(html) {
    if (typeof DOMPurify !== "object" && typeof DOMPurify !== "function") return "";
    return DOMPurify.sanitize(html, {
      ADD_ATTR: ["data-line"],
      FORBID_TAGS: ["style", "form", "input", "button", "textarea", "select", "iframe", "object", "embed", "base", "meta", "link"],
      ALLOW_UNKNOWN_PROTOCOLS: false,
    });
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

  function renderDiagrams(sequence) {
    var nodes = Array.prototype.slice.call(content.querySelectorAll("pre.mermaid"));
    var started = performance.now();
    var settle = function () {
      if (sequence !== state.sequence) return;
      report({ type: "diagramsSettled", sequence: sequence, count: nodes.length,
        milliseconds: performance.now() - started });
    };
    if (nodes.length === 0 || typeof mermaid !== "object" || mermaid === null) {
      settle();
      return;
    }
    Promise.resolve()
      .then(function () { return mermaid.run({ nodes: nodes, suppressErrors: true }); })
      .catch(function () {})
      .then(settle);
  }

  function headingsOf(rendered) {
    return rendered.headings.map(function (heading) {
      return { level: heading.level, text: heading.text, id: heading.id, line: heading.line };
    });
  }

  function update(input) {
    input = input || {};
    var sequence = Number(input.sequence) | 0;
    var lineOffset = Number(input.lineOffset) | 0;
    var generation = Number(input.imageGeneration) | 0;
    state.sequence = sequence;
    clearFind();
    var rendered = OstrelRender.render(String(input.markdown || ""), { lineOffset: lineOffset, rawHtml: "allow" });
    var holder = document.createElement("div");
    holder.innerHTML = sanitize(rendered.html);
    routeImages(holder, generation);
    wrapTables(holder);
    var fragment = document.createDocumentFragment();
    if (Array.isArray(input.frontMatter) && input.frontMatter.length > 0) {
      fragment.appendChild(frontMatterTable(input.frontMatter));
    }
    while (holder.firstChild) fragment.appendChild(holder.firstChild);
    content.replaceChildren(fragment);
    state.imageGeneration = generation;
    applyChangeMarks();
    report({ type: "rendered", sequence: sequence });
    renderDiagrams(sequence);
    return { headings: headingsOf(rendered) };
  }

  // Reading positions: the block at the top of the view and how far into it the view starts.
  function lineBlocks() {
    return Array.prototype.slice.call(content.querySelectorAll("[data-line]"));
  }

  function topAnchor() {
    var blocks = lineBlocks();
    for (var i = 0; i < blocks.length; i++) {
      var rect = blocks[i].getBoundingClientRect();
      if (rect.bottom > 0 && rect.height > 0) {
        var offset = rect.top < 0 ? Math.min(1, -rect.top / rect.height) : 0;
        return { line: Number(blocks[i].getAttribute("data-line")) | 0, offset: offset };
      }
    }
    return { line: 0, offset: 0 };
  }

  function nextFrame() {
    return new Promise(function (resolve) { requestAnimationFrame(function () { resolve(); }); });
  }

  async function scrollToAnchor(line, offset) {
    line = Number(line) | 0;
    offset = Math.max(0, Math.min(1, Number(offset) || 0));
    await nextFrame();
    var target = null;
    var blocks = lineBlocks();
    for (var i = 0; i < blocks.length; i++) {
      var blockLine = Number(blocks[i].getAttribute("data-line"));
      if (blockLine <= line) target = blocks[i];
      else break;
    }
    if (target === null) {
      window.scrollTo(0, 0);
      return true;
    }
    var rect = target.getBoundingClientRect();
    window.scrollTo(0, window.scrollY + rect.top + offset * rect.height);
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
    state.enhanceDiagrams = values.enhanceDiagrams !== false;
    var colours = values.palette && values.palette[values.theme === "dark" ? "dark" : "light"];
    ["background", "raised", "link"].forEach(function (name) {
      var property = { background: "--page-background", raised: "--raised-background", link: "--link" }[name];
      if (colours && typeof colours[name] === "string") root.style.setProperty(property, colours[name]);
      else root.style.removeProperty(property);
    });
  }

  // Change marks: a top-level block is a section from its line to the next block's line.
  function applyChangeMarks() {
    var marked = 0;
    var blocks = Array.prototype.filter.call(content.children, function (element) {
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
    if (current) current.scrollIntoView({ block: "center" });
  }

  function find(query) {
    clearFind();
    query = String(query || "");
    if (query === "") return findResult();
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
      if (target) target.scrollIntoView();
      return;
    }
    report({ type: "link", href: href.slice(0, 1800) });
  }, true);

  document.addEventListener("keydown", function (event) {
    if (event.key === "Escape") report({ type: "escape" });
  });

  var anchorTimer = null;
  window.addEventListener("scroll", function () {
    var y = window.scrollY;
    if (Math.abs(y - state.lastScrollY) > 8) {
      report({ type: "chrome", hidden: y > state.lastScrollY && y > 0 });
      state.lastScrollY = y;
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
    topAnchor: topAnchor,
    scrollToAnchor: scrollToAnchor,
    setAppearance: setAppearance,
    markChanged: markChanged,
    clearChanged: clearChanged,
    find: find,
    findNext: function () { return step(1); },
    findPrevious: function () { return step(-1); },
    clearFind: function () { clearFind(); },
    reloadImages: reloadImages,
  };

  report({ type: "ready" });
  return reader;
})();
