// OstrelRender: markdown to HTML, to the renderer token JSON, and to link targets.
// Runs as a plain script after "vendor/markdown-it.min.js" (and, when present,
// "vendor/highlight.min.js"), both in the reader pages and in a bare script engine
// that has no window, no document and no network. Nothing here may touch the DOM.
var OstrelRender = (function () {
  "use strict";

  var global = typeof globalThis !== "undefined" ? globalThis : this;

  function hasHighlighter() {
    return typeof global.hljs === "object" && global.hljs !== null &&
      typeof global.hljs.highlight === "function";
  }

  function escapeHtml(text) {
    return String(text)
      .replace(/&/g, "&amp;")
      .replace(/</g, "&lt;")
      .replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;");
  }

  function firstWord(info) {
    var words = String(info || "").trim().split(/\s+/);
    return words.length > 0 ? words[0] : "";
  }

  function isMermaid(info) {
    return firstWord(info).toLowerCase() === "mermaid";
  }

  // Heading anchors: the same rule the Word conversion uses for heading bookmarks, so links
  // survive a round trip through exported and imported documents.
  var edgeSpace = /^\p{White_Space}+|\p{White_Space}+$/gu;
  var keptScalar = /[\p{L}\p{N}]/u;
  var spaceScalar = /\p{White_Space}/u;

  function headingSlug(text) {
    var lowered = String(text).replace(edgeSpace, "").toLowerCase();
    var result = "";
    for (var scalar of lowered) {
      if (keptScalar.test(scalar)) {
        result += scalar;
      } else if (spaceScalar.test(scalar)) {
        result += "-";
      } else if (scalar === "-" || scalar === "_") {
        result += scalar;
      }
    }
    return result;
  }

  // The text a reader sees in inline tokens: what alternative texts and heading texts hold.
  function plainText(children) {
    var out = "";
    if (!children) return out;
    for (var i = 0; i < children.length; i++) {
      var token = children[i];
      switch (token.type) {
        case "text":
        case "code_inline":
        case "html_inline":
          out += token.content;
          break;
        case "image":
          out += plainText(token.children);
          break;
        case "softbreak":
        case "hardbreak":
          out += "\n";
          break;
        default:
          break;
      }
    }
    return out;
  }

  function headingText(children) {
    var out = "";
    if (!children) return out;
    for (var i = 0; i < children.length; i++) {
      var token = children[i];
      if (token.type === "text" || token.type === "code_inline") out += token.content;
      else if (token.type === "softbreak" || token.type === "hardbreak") out += " ";
    }
    return out;
  }

  // Task list items: "[ ] " or "[x] " at the start of an item's first paragraph becomes an
  // "ostrel_task" token, first among that paragraph's inline children.
  var taskMarker = /^\[([ xX])\](?:[ \t]+|$)/;

  function taskListRule(state) {
    var tokens = state.tokens;
    for (var i = 0; i + 2 < tokens.length; i++) {
      if (tokens[i].type !== "list_item_open") continue;
      if (tokens[i + 1].type !== "paragraph_open" || tokens[i + 2].type !== "inline") continue;
      var inline = tokens[i + 2];
      var children = inline.children;
      if (!children || children.length === 0 || children[0].type !== "text") continue;
      var match = taskMarker.exec(children[0].content);
      if (!match) continue;
      var task = new state.Token("ostrel_task", "input", 0);
      task.meta = { checked: match[1] !== " " };
      children[0].content = children[0].content.slice(match[0].length);
      inline.content = inline.content.replace(taskMarker, "");
      if (children[0].content === "") children.shift();
      children.unshift(task);
      tokens[i].attrJoin("class", "task-list-item");
    }
  }

  function renderTask(tokens, index) {
    return tokens[index].meta && tokens[index].meta.checked
      ? '<input class="task-list-item-checkbox" type="checkbox" checked disabled> '
      : '<input class="task-list-item-checkbox" type="checkbox" disabled> ';
  }

  function highlightCode(code, language) {
    if (!language || !hasHighlighter()) return null;
    if (!global.hljs.getLanguage(language)) return null;
    try {
      return global.hljs.highlight(code, { language: language, ignoreIllegals: true }).value;
    } catch (error) {
      return null;
    }
  }

  function lineAttribute(token, lineOffset) {
    return token.map ? ' data-line="' + (token.map[0] + lineOffset) + '"' : "";
  }

  function renderFence(lineOffsetOf) {
    return function (tokens, index, options, env) {
      var token = tokens[index];
      var lineOffset = lineOffsetOf(env);
      var language = firstWord(token.info);
      if (isMermaid(token.info)) {
        return '<div class="mermaid-block"' + lineAttribute(token, lineOffset) +
          '><pre class="mermaid">' + escapeHtml(token.content) + "</pre></div>\n";
      }
      var highlighted = highlightCode(token.content, language);
      var classes = language ? ' class="hljs language-' + escapeHtml(language) + '"' : "";
      return "<pre" + lineAttribute(token, lineOffset) + "><code" + classes + ">" +
        (highlighted !== null ? highlighted : escapeHtml(token.content)) + "</code></pre>\n";
    };
  }

  function makeRenderer(allowHtml) {
    var md = global.markdownit({ html: allowHtml, linkify: true, typographer: false });
    md.core.ruler.after("inline", "ostrel_task", taskListRule);
    md.renderer.rules.ostrel_task = renderTask;
    md.renderer.rules.fence = renderFence(function (env) { return (env && env.lineOffset) || 0; });
    return md;
  }

  var renderers = {};

  function renderer(allowHtml) {
    var key = allowHtml ? "allow" : "escape";
    if (!renderers[key]) renderers[key] = makeRenderer(allowHtml);
    return renderers[key];
  }

  // Gives every heading its anchor and marks block elements with their source lines.
  function annotate(tokens, lineOffset) {
    var used = new Set();
    var headings = [];
    var mermaidCount = 0;
    for (var i = 0; i < tokens.length; i++) {
      var token = tokens[i];
      if (token.type === "fence" && isMermaid(token.info)) mermaidCount += 1;
      if (token.nesting === 1 && token.block && token.map) {
        token.attrSet("data-line", String(token.map[0] + lineOffset));
      } else if (token.type === "code_block" && token.map) {
        token.attrSet("data-line", String(token.map[0] + lineOffset));
      }
      if (token.type !== "heading_open") continue;
      var inline = tokens[i + 1];
      var text = inline && inline.type === "inline" ? headingText(inline.children) : "";
      var id = uniqueAnchor(headingSlug(text), used);
      token.attrSet("id", id);
      headings.push({
        level: Number(token.tag.slice(1)) || 0,
        text: text,
        id: id,
        line: (token.map ? token.map[0] : 0) + lineOffset,
      });
    }
    return { headings: headings, mermaidCount: mermaidCount };
  }

  function uniqueAnchor(slug, used) {
    var base = slug === "" ? "section" : slug;
    var anchor = base;
    for (var k = 1; used.has(anchor); k++) anchor = base + "-" + k;
    used.add(anchor);
    return anchor;
  }

  function integerOption(value) {
    var number = Number(value);
    return Number.isFinite(number) ? Math.trunc(number) : 0;
  }

  function render(markdown, options) {
    options = options || {};
    var lineOffset = integerOption(options.lineOffset);
    var allowHtml = options.rawHtml === "allow";
    var md = renderer(allowHtml);
    var env = { lineOffset: lineOffset };
    var tokens = md.parse(String(markdown), env);
    var facts = annotate(tokens, lineOffset);
    return {
      html: md.renderer.render(tokens, md.options, env),
      headings: facts.headings,
      mermaidCount: facts.mermaidCount,
    };
  }

  // The renderer token JSON: markdown-it's stream with its attributes lifted into plain keys.
  function alignment(style) {
    var match = /text-align\s*:\s*(left|center|right)/.exec(style || "");
    return match ? match[1] : null;
  }

  function flatten(token) {
    var out = { type: token.type };
    if (token.tag) out.tag = token.tag;
    if (token.type === "image") {
      out.content = plainText(token.children);
    } else if (token.content !== "" || token.type === "text" || token.type === "code_inline" ||
               token.type === "fence" || token.type === "code_block") {
      out.content = token.content;
    }
    if (token.info) out.info = token.info;
    var attrs = token.attrs || [];
    for (var i = 0; i < attrs.length; i++) {
      var name = attrs[i][0];
      var value = attrs[i][1];
      if (name === "href" || name === "src" || name === "title" || name === "id") {
        out[name] = value;
      } else if (name === "start") {
        var start = parseInt(value, 10);
        if (Number.isFinite(start)) out.start = start;
      } else if (name === "style") {
        var align = alignment(value);
        if (align) out.align = align;
      }
    }
    if (token.type === "ostrel_task") out.checked = !!(token.meta && token.meta.checked);
    if (token.children) out.children = token.children.map(flatten);
    return out;
  }

  function tokens(markdown) {
    var md = renderer(true);
    var stream = md.parse(String(markdown), {});
    var used = new Set();
    for (var i = 0; i < stream.length; i++) {
      if (stream[i].type !== "heading_open") continue;
      var inline = stream[i + 1];
      var text = inline && inline.type === "inline" ? headingText(inline.children) : "";
      stream[i].attrSet("id", uniqueAnchor(headingSlug(text), used));
    }
    return JSON.stringify(stream.map(flatten));
  }

  function links(markdown) {
    var md = renderer(true);
    var stream = md.parse(String(markdown), {});
    var targets = [];
    var visit = function (children) {
      for (var j = 0; j < children.length; j++) {
        var child = children[j];
        if (child.type === "link_open") {
          var href = child.attrGet("href");
          if (href !== null) targets.push(href);
        }
        if (child.children) visit(child.children);
      }
    };
    for (var i = 0; i < stream.length; i++) {
      if (stream[i].children) visit(stream[i].children);
    }
    return targets;
  }

  return Object.freeze({
    render: render,
    tokens: tokens,
    links: links,
    headingSlug: headingSlug,
  });
})();
