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

  // While `plainCode` is set, code that would be highlighted is counted and left plain.
  var plainCode = null;

  function highlightCode(code, language) {
    if (!language || !hasHighlighter()) return null;
    if (!global.hljs.getLanguage(language)) return null;
    if (plainCode !== null) {
      plainCode.asked += 1;
      return null;
    }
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

  // Link validation. linkify-it checks every "http:", "//" and "mailto:" candidate with large
  // Unicode expressions that JavaScriptCore cannot compile: it interprets them, at a fraction of a
  // millisecond per candidate. When the text from the candidate on is plain ASCII, the same
  // expressions restricted to ASCII give the same match and do compile, so those are used there.
  var asciiTail = /[\0-\x7F]*$/y;

  function isAsciiFrom(text, position) {
    asciiTail.lastIndex = position;
    return asciiTail.test(text);
  }

  // The expression for ASCII input: characters above U+007F can never match there (case-folding
  // maps none of them onto ASCII), so they are dropped, alternatives needing one are left out, and
  // alternatives of one character each become a single class. Null for syntax not modelled here.
  function asciiOnlySource(source, ignoreCase) {
    var i = 0;
    var quantifierPattern = /\{(\d+)(?:,(\d*))?\}\??|[*+?]\??/y;
    var groupHead = /\(\?(?::|=|!)/y;
    var hexEscape = /\\u([0-9A-Fa-f]{4})|\\x([0-9A-Fa-f]{2})/y;
    var controlEscapes = { n: 10, r: 13, t: 9, f: 12, v: 11 };

    function emptySet() {
      var set = [];
      for (var c = 0; c < 128; c++) set.push(false);
      return set;
    }
    function rangeSet(low, high) {
      var set = emptySet();
      for (var c = low; c <= Math.min(high, 127); c++) set[c] = true;
      return set;
    }
    function union(a, b) { return a.map(function (x, c) { return x || b[c]; }); }
    function complement(a) { return a.map(function (x) { return !x; }); }
    function minus(a, b) { return a.map(function (x, c) { return x && !b[c]; }); }
    function isEmpty(a) { return a.every(function (x) { return !x; }); }
    // Under case-insensitive matching ASCII letters fold onto one another, nothing else does.
    function folded(a) {
      if (!ignoreCase) return a;
      return a.map(function (x, c) {
        if (x) return true;
        if (c >= 65 && c <= 90) return a[c + 32];
        if (c >= 97 && c <= 122) return a[c - 32];
        return false;
      });
    }
    function classEscapeSet(e) {
      var digits = rangeSet(48, 57);
      var word = union(union(union(digits, rangeSet(65, 90)), rangeSet(97, 122)), rangeSet(95, 95));
      var space = union(rangeSet(9, 13), rangeSet(32, 32));
      return { d: digits, w: word, s: space, D: complement(digits), W: complement(word), S: complement(space) }[e];
    }
    function hex(c) { return "\\x" + (c < 16 ? "0" : "") + c.toString(16); }
    function setText(a) {
      var out = "";
      for (var c = 0; c < 128; c++) {
        if (!a[c]) continue;
        var end = c;
        while (end + 1 < 128 && a[end + 1]) end++;
        out += hex(c) + (end > c ? "-" + hex(end) : "");
        c = end;
      }
      return "[" + out + "]";
    }

    // One character or class escape at i: { code } or { set }.
    function character(inClass) {
      hexEscape.lastIndex = i;
      var match = hexEscape.exec(source);
      if (match) {
        i += match[0].length;
        return { code: parseInt(match[1] || match[2], 16) };
      }
      if (source[i] !== "\\") {
        i += 1;
        return { code: source.charCodeAt(i - 1) };
      }
      var e = source[i + 1];
      if (e === undefined) throw new SyntaxError("trailing backslash");
      i += 2;
      if (classEscapeSet(e)) return { set: classEscapeSet(e) };
      if (controlEscapes[e] !== undefined) return { code: controlEscapes[e] };
      if (e === "0" && !/[0-9]/.test(source[i] || "")) return { code: 0 };
      if (e === "b" && inClass) return { code: 8 };
      if (/[A-Za-z0-9]/.test(e)) throw new SyntaxError("escape not modelled");
      return { code: e.charCodeAt(0) };
    }

    function characterClass() {
      var negated = source[i] === "^";
      if (negated) i++;
      var set = emptySet();
      while (i < source.length && source[i] !== "]") {
        var low = character(true);
        if (source[i] === "-" && source[i + 1] !== "]" && low.code !== undefined) {
          i++;
          var high = character(true);
          if (high.code === undefined || high.code < low.code) throw new SyntaxError("range not modelled");
          set = union(set, rangeSet(low.code, high.code));
        } else {
          set = union(set, low.set || rangeSet(low.code, low.code));
        }
      }
      if (source[i] !== "]") throw new SyntaxError("unterminated class");
      i++;
      set = folded(set);
      return negated ? complement(set) : set;
    }

    // An atom: { text, set (when it is one character from a set), never, capturing, negative,
    // innerSet (for a negative lookahead of one-character alternatives) }.
    function atom() {
      var c = source[i];
      if (c === "[") {
        i++;
        var set = characterClass();
        return { text: setText(set), set: set, never: isEmpty(set) };
      }
      if (c === "(") {
        groupHead.lastIndex = i;
        var head = groupHead.exec(source);
        head = head ? head[0] : (source[i + 1] === "?" ? null : "(");
        if (head === null) throw new SyntaxError("group not modelled");
        i += head.length;
        var inner = disjunction();
        if (source[i] !== ")") throw new SyntaxError("unterminated group");
        i++;
        if (head === "(?!") {
          return { text: "(?!" + inner.text + ")", negative: true, innerSet: inner.set, capturing: inner.capturing };
        }
        if (head === "(?=") return { text: "(?=" + inner.text + ")", never: inner.never, capturing: inner.capturing };
        if (head === "(") return { text: "(" + inner.text + ")", never: inner.never, capturing: true };
        return { text: inner.set ? inner.text : "(?:" + inner.text + ")", set: inner.set, never: inner.never,
          capturing: inner.capturing };
      }
      if (c === ".") {
        i++;
        var dot = complement(union(rangeSet(10, 10), rangeSet(13, 13)));
        return { text: setText(dot), set: dot, never: false };
      }
      if (c === "^" || c === "$") {
        i++;
        return { text: c, never: false };
      }
      if (c === "\\" && (source[i + 1] === "b" || source[i + 1] === "B")) {
        i += 2;
        return { text: "\\" + source[i - 1], never: false };
      }
      if (c === "*" || c === "+" || c === "?") throw new SyntaxError("nothing to repeat");
      var single = character(false);
      var charSet = single.set || (single.code <= 127 ? folded(rangeSet(single.code, single.code)) : emptySet());
      return { text: setText(charSet), set: charSet, never: isEmpty(charSet) };
    }

    // A sequence of quantified atoms. Notes whether it is "(?!X)...(?!Y) one character", which is
    // a single class: the character's set without those of X and Y.
    function alternative() {
      var text = "";
      var never = false;
      var capturing = false;
      var excluded = emptySet();
      var single = null;
      var shape = "start";
      while (i < source.length && source[i] !== "|" && source[i] !== ")") {
        var term = atom();
        quantifierPattern.lastIndex = i;
        var quantifier = quantifierPattern.exec(source);
        var min = 1;
        if (quantifier) {
          i += quantifier[0].length;
          var kind = quantifier[0].charAt(0);
          min = kind === "{" ? Number(quantifier[1]) : (kind === "+" ? 1 : 0);
        }
        if (term.capturing) capturing = true;
        text += term.text + (quantifier ? quantifier[0] : "");
        if (term.negative) {
          // A negative lookahead of something impossible always holds: it never makes the
          // alternative impossible.
          if (shape === "start" && term.innerSet && !quantifier) excluded = union(excluded, term.innerSet);
          else shape = "other";
          continue;
        }
        if (term.never && min > 0) never = true;
        if (shape === "start" && term.set && !quantifier) {
          single = minus(term.set, excluded);
          shape = "single";
        } else {
          shape = "other";
        }
      }
      if (shape === "single") return { text: setText(single), set: single, never: isEmpty(single), capturing: false };
      return { text: text, set: null, never: never, capturing: capturing };
    }

    function disjunction() {
      var alternatives = [alternative()];
      while (source[i] === "|") {
        i++;
        alternatives.push(alternative());
      }
      // Impossible alternatives go, unless dropping one would renumber capture groups.
      var possible = alternatives.filter(function (a) { return !a.never || a.capturing; });
      var capturing = alternatives.some(function (a) { return a.capturing; });
      if (possible.length === 0) return { text: "[]", set: emptySet(), never: true, capturing: false };
      if (possible.every(function (a) { return a.set && !a.capturing; })) {
        var set = possible.reduce(function (all, a) { return union(all, a.set); }, emptySet());
        return { text: setText(set), set: set, never: isEmpty(set), capturing: false };
      }
      return { text: possible.map(function (a) { return a.text; }).join("|"), set: null, never: false,
        capturing: capturing };
    }

    try {
      var result = disjunction();
      return i === source.length ? result.text : null;
    } catch (error) {
      return null;
    }
  }

  // Spells out counted repeats of non-capturing groups the engine's compiler refuses: a fixed
  // count, or a variable one with a non-zero minimum. "(?:X){2,5}" becomes "(?:X)(?:X)(?:X){0,3}":
  // the same matches in the same order, as the extra copies are mandatory exactly like the first
  // iterations were.
  function compilableSource(source) {
    if (/\\[1-9]|\\k</.test(source)) return source;
    var i = 0;
    var quantifierPattern = /\{(\d+)(?:,(\d*))?\}\??|\+\??/y;
    var groupHead = /\(\?(?::|=|!|<=|<!)/y;

    function sequence() {
      var out = "";
      var capturing = false;
      while (i < source.length) {
        var c = source[i];
        if (c === "\\") {
          out += source.substr(i, 2);
          i += 2;
          continue;
        }
        if (c === "[") {
          var j = i + 1;
          while (j < source.length && source[j] !== "]") j += source[j] === "\\" ? 2 : 1;
          out += source.slice(i, j + 1);
          i = j + 1;
          continue;
        }
        if (c === ")") break;
        if (c !== "(") {
          out += c;
          i++;
          continue;
        }
        groupHead.lastIndex = i;
        var head = groupHead.exec(source);
        head = head ? head[0] : "(";
        if (head === "(") capturing = true;
        i += head.length;
        var inner = sequence();
        if (source[i] !== ")") throw new SyntaxError("unterminated group");
        i++;
        if (inner.capturing) capturing = true;
        var group = head + inner.out + ")";
        quantifierPattern.lastIndex = i;
        var quantifier = quantifierPattern.exec(source);
        if (!quantifier || head !== "(?:" || inner.capturing) {
          out += group;
          continue;
        }
        var lazy = quantifier[0].charAt(quantifier[0].length - 1) === "?" ? "?" : "";
        var min = quantifier[0].charAt(0) === "+" ? 1 : Number(quantifier[1]);
        var max = quantifier[0].charAt(0) === "+" ? Infinity
          : quantifier[2] === undefined ? min : quantifier[2] === "" ? Infinity : Number(quantifier[2]);
        if (min < 1 || min > 16) {
          out += group;
          continue;
        }
        i += quantifier[0].length;
        for (var n = 0; n < min; n++) out += group;
        if (max === Infinity) out += group + "*" + lazy;
        else if (max > min) out += group + "{0," + (max - min) + "}" + lazy;
      }
      return { out: out, capturing: capturing };
    }

    try {
      var result = sequence();
      return i === source.length ? result.out : source;
    } catch (error) {
      return source;
    }
  }

  // Makes the validator getters of a linkify-it expression builder hand out an object that runs
  // the ASCII expression on ASCII text and the original otherwise. linkify-it uses these only
  // as "re.lastIndex = position; re.exec(text)".
  function useFastValidators(builder) {
    ["get_http_validator", "get_relative_proto_validator", "get_mailto_validator"].forEach(function (name) {
      var original = builder[name];
      if (typeof original !== "function") return;
      var current = null;
      builder[name] = function () {
        var full = original.apply(this, arguments);
        if (!(full instanceof RegExp) || /[gmsuv]/.test(full.flags)) return full;
        if (!current || current.full !== full) {
          var ascii = asciiOnlySource(full.source, full.ignoreCase);
          current = {
            full: full,
            fast: ascii === null ? null : new RegExp(compilableSource(ascii), full.flags),
            lastIndex: 0,
            exec: function (text) {
              var expression = this.fast && isAsciiFrom(text, this.lastIndex) ? this.fast : this.full;
              expression.lastIndex = this.lastIndex;
              var match = expression.exec(text);
              this.lastIndex = expression.lastIndex;
              return match;
            },
          };
        }
        return current.fast ? current : full;
      };
    });
  }

  function makeRenderer(allowHtml) {
    var md = global.markdownit({ html: allowHtml, linkify: true, typographer: false });
    if (md.linkify && md.linkify.re) useFastValidators(md.linkify.re);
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

  // Gives every heading its anchor and marks block elements with their source lines. `names`
  // holds the anchors already given, for a document annotated a piece at a time.
  function annotate(tokens, lineOffset, names) {
    var used = names ? names.used : new Set();
    var next = names ? names.next : new Map();
    var headings = [];
    var slugs = [];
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
      var slug = headingSlug(text);
      var id = uniqueAnchor(slug, used, next);
      slugs.push(slug);
      token.attrSet("id", id);
      headings.push({
        level: Number(token.tag.slice(1)) || 0,
        text: text,
        id: id,
        line: (token.map ? token.map[0] : 0) + lineOffset,
      });
    }
    return { headings: headings, slugs: slugs, mermaidCount: mermaidCount };
  }

  // `next` remembers, per base, where the search for a free suffix resumes: a document with
  // thousands of equal headings would otherwise try every earlier suffix again for each one.
  function uniqueAnchor(slug, used, next) {
    var base = slug === "" ? "section" : slug;
    var anchor = base;
    if (used.has(anchor)) {
      var k = next.get(base) || 1;
      while (used.has(base + "-" + k)) k++;
      anchor = base + "-" + k;
      next.set(base, k + 1);
    }
    used.add(anchor);
    return anchor;
  }

  // The anchors of a document's headings, in order, from their slugs.
  function anchors(slugs) {
    var used = new Set();
    var next = new Map();
    return slugs.map(function (slug) { return uniqueAnchor(slug, used, next); });
  }

  function integerOption(value) {
    var number = Number(value);
    return Number.isFinite(number) ? Math.trunc(number) : 0;
  }

  // `options.references` (link reference definitions of a whole document, as a result's
  // `references` gives them) lets a part of that document resolve its links.
  // `options.pieceLength`, when positive, has a long text parsed and rendered a piece of about
  // that many characters at a time (see renderedPieces).
  function render(markdown, options) {
    options = options || {};
    var lineOffset = integerOption(options.lineOffset);
    var allowHtml = options.rawHtml === "allow";
    var md = renderer(allowHtml);
    var pieceLength = integerOption(options.pieceLength);
    if (pieceLength > 0 && (options.references === null || typeof options.references !== "object")) {
      return renderedPieces(md, markdown, lineOffset, pieceLength);
    }
    var env = { lineOffset: lineOffset };
    if (options.references !== null && typeof options.references === "object") {
      env.references = Object.assign(Object.create(null), options.references);
    }
    var tokens = md.parse(String(markdown), env);
    var facts = annotate(tokens, lineOffset);
    return {
      html: md.renderer.render(tokens, md.options, env),
      headings: facts.headings,
      headingSlugs: facts.slugs,
      mermaidCount: facts.mermaidCount,
      references: env.references || {},
    };
  }

  // The renderer token JSON: markdown-it's stream with its attributes lifted into plain keys.
  function alignment(style) {
    var match = /text-align\s*:\s*(left|center|right)/.exec(style || "");
    return match ? match[1] : null;
  }

  // A token with children (an inline token) leaves out its "content": that is its source again,
  // which the children already spell out, and a second copy of the document's text in the JSON.
  function flatten(token) {
    var out = { type: token.type };
    if (token.tag) out.tag = token.tag;
    if (token.type === "image") {
      out.content = plainText(token.children);
    } else if (!token.children && (token.content !== "" || token.type === "text" ||
               token.type === "code_inline" || token.type === "fence" || token.type === "code_block")) {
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

  function nameHeadings(stream, used, next) {
    for (var i = 0; i < stream.length; i++) {
      if (stream[i].type !== "heading_open") continue;
      var inline = stream[i + 1];
      var text = inline && inline.type === "inline" ? headingText(inline.children) : "";
      stream[i].attrSet("id", uniqueAnchor(headingSlug(text), used, next));
    }
  }

  function tokens(markdown) {
    var stream = renderer(true).parse(String(markdown), {});
    nameHeadings(stream, new Set(), new Map());
    return JSON.stringify(stream.map(flatten));
  }

  // Where a piece may end: after a blank line, before an ATX heading at the margin. Such a
  // heading closes every list, quote, paragraph, table and indented code before it; only a fence
  // or a raw HTML block at the top level may still be open there, which the piece's own parse
  // shows (see endsOpen).
  var pieceBoundary = /\n[ \t]*\n(?=#{1,6}(?:[ \t\n]|$))/g;

  // A fence or HTML block that runs to the end of the piece may go on past it.
  function endsOpen(stream, piece) {
    var last = stream[stream.length - 1];
    if (!last || (last.type !== "fence" && last.type !== "html_block") || !last.map) return false;
    return last.map[1] >= lineCount(piece);
  }

  // The end of the first piece of `text` from `start` at least `length` long, or the end of the text.
  function pieceEnd(text, start, length) {
    if (text.length - start <= length) return text.length;
    pieceBoundary.lastIndex = start + length;
    var found = pieceBoundary.exec(text);
    return found ? pieceBoundary.lastIndex : text.length;
  }

  // The next piece from `start` that parses as the whole text does there, and its tokens as
  // `parse` gives them: a piece that ends inside an open block is grown.
  function nextPiece(text, start, size, parse) {
    var length = size;
    for (;;) {
      var end = pieceEnd(text, start, length);
      var piece = text.slice(start, end);
      var stream = parse(piece);
      if (end === text.length || !endsOpen(stream, piece)) return { end: end, stream: stream };
      // Rare: parse again over a piece twice as long, so an open block costs little.
      length = 2 * (end - start);
    }
  }

  // Reference definitions apply across the whole text, so a text that may hold one is first read
  // for its block structure alone, piece by piece: that gives every definition, first one of a
  // label first, and where the pieces end. Null when the text holds no definition. `grow`, when
  // given, gives each piece's size from the one before.
  function referencesOf(md, text, size, grow) {
    var env = {};
    var ends = [];
    var parseBlocks = function (piece) {
      var blocks = [];
      // The parser's own replacement of NUL, which comes before its block rules.
      md.block.parse(piece.replace(/\0/g, "\uFFFD"), md, env, blocks);
      return blocks;
    };
    for (var start = 0; start < text.length;) {
      start = nextPiece(text, start, size, parseBlocks).end;
      ends.push(start);
      if (grow) size = grow(size);
    }
    return env.references ? { references: env.references, ends: ends } : null;
  }

  // A text's pieces in order, each parsed as the whole text parses there: `next()` gives the
  // following piece's tokens and its number of lines, null after the last. `grow`, when given,
  // gives each piece's size from the one before.
  function parsedPieces(md, markdown, size, grow) {
    // The parser's own line-ending normalization, done first so pieces split at true line ends.
    var text = String(markdown).replace(/\r\n?/g, "\n");
    var definitions = text.indexOf("]:") !== -1 ? referencesOf(md, text, size, grow) : null;
    var start = 0;
    var count = 0;
    var parse = function (piece) {
      return md.parse(piece, definitions ? { references: definitions.references } : {});
    };
    return {
      next: function () {
        if (start >= text.length) return null;
        var end;
        var stream;
        if (definitions) {
          end = definitions.ends[count++];
          stream = parse(text.slice(start, end));
        } else {
          var found = nextPiece(text, start, size, parse);
          end = found.end;
          stream = found.stream;
          if (grow) size = grow(size);
        }
        var lines = lineCount(text.slice(start, end));
        start = end;
        return { stream: stream, lines: lines };
      },
      references: function () {
        return definitions ? definitions.references : {};
      },
    };
  }

  // The token JSON of `tokens` in pieces: each `next()` gives the JSON array of the following run
  // of tokens, null after the last. A large text is parsed a piece of about `pieceLength`
  // characters at a time, which keeps the engine's heap to one piece's tokens; the runs joined
  // are the tokens of the whole text.
  function tokenPieces(markdown, pieceLength) {
    var pieces = parsedPieces(renderer(true), markdown, Math.max(1, integerOption(pieceLength)));
    var used = new Set();
    var next = new Map();
    return {
      next: function () {
        var piece = pieces.next();
        if (piece === null) return null;
        nameHeadings(piece.stream, used, next);
        return JSON.stringify(piece.stream.map(flatten));
      },
    };
  }

  // What `render` gives for the whole text, made a piece at a time: pieces parse as the whole
  // text does there (see parsedPieces), and lines and heading anchors run on from one piece to
  // the next. The engine then holds one piece's tokens rather than millions, which renders a
  // long text several times faster.
  function renderedPieces(md, markdown, lineOffset, pieceLength) {
    var pieces = parsedPieces(md, markdown, pieceLength);
    var names = { used: new Set(), next: new Map() };
    var html = [];
    var headings = [];
    var slugs = [];
    var mermaidCount = 0;
    var line = 0;
    for (var piece = pieces.next(); piece !== null; piece = pieces.next()) {
      var offset = lineOffset + line;
      line += piece.lines;
      var facts = annotate(piece.stream, offset, names);
      html.push(md.renderer.render(piece.stream, md.options, { lineOffset: offset }));
      Array.prototype.push.apply(headings, facts.headings);
      Array.prototype.push.apply(slugs, facts.slugs);
      mermaidCount += facts.mermaidCount;
    }
    return {
      html: html.join(""),
      headings: headings,
      headingSlugs: slugs,
      mermaidCount: mermaidCount,
      references: pieces.references(),
    };
  }

  // The raw HTML texts a run of tokens holds, block and inline.
  function rawHtmlTexts(tokens) {
    var texts = [];
    for (var i = 0; i < tokens.length; i++) {
      if (tokens[i].type === "html_block") texts.push(tokens[i].content);
      var children = tokens[i].children;
      if (children) {
        for (var k = 0; k < children.length; k++) {
          if (children[k].type === "html_inline") texts.push(children[k].content);
        }
      }
    }
    return texts;
  }

  function lineCount(text) {
    var lines = 0;
    for (var at = text.indexOf("\n"); at !== -1; at = text.indexOf("\n", at + 1)) lines++;
    return lines;
  }

  // The top-level blocks of a token stream, each as the run of tokens it is made of.
  function topLevelRuns(stream) {
    var runs = [];
    var start = 0;
    var depth = 0;
    for (var i = 0; i < stream.length; i++) {
      depth += stream[i].nesting;
      if (depth > 0 && i < stream.length - 1) continue;
      runs.push(stream.slice(start, i + 1));
      start = i + 1;
      depth = 0;
    }
    return runs;
  }

  // What `render` gives with the code it would highlight left plain, and how much code that was.
  function renderedPlain(render) {
    plainCode = { asked: 0 };
    try {
      return { html: render(), asked: plainCode.asked };
    } finally {
      plainCode = null;
    }
  }

  // The top-level blocks of a token stream, each rendered on its own by `render(run)`: `html`
  // with its code left plain, `raw` and `rawTexts` for the raw HTML it holds, `map` as its first
  // token gives it, and `highlighted` (only when it has code to highlight) rendering it with its
  // code highlighted. Pages compare blocks by their plain markup and highlight only those they
  // build.
  function plainBlocks(stream, render) {
    return topLevelRuns(stream).map(function (run) {
      var plain = renderedPlain(function () { return render(run); });
      var raw = rawHtmlTexts(run);
      var block = { html: plain.html, raw: raw.length > 0, rawTexts: raw, map: run[0].map };
      if (plain.asked > 0) block.highlighted = function () { return render(run); };
      return block;
    });
  }

  // Markup with its line marks counted from its first one (`line`): the same block moved up or
  // down the document gives the same `markup`.
  var lineMark = / data-line="(\d+)"/g;

  function relativeLines(html) {
    var first = null;
    var markup = html.replace(lineMark, function (whole, digits) {
      var line = Number(digits);
      if (first === null) first = line;
      return ' data-line="' + (line - first) + '"';
    });
    return { markup: markup, line: first === null ? 0 : first };
  }

  // The plain blocks of a piece of a token stream, ready to be posted to a page: `map` moved by
  // `shift`, `built` (for `highlighted`) already rendered, and, for a block without raw HTML,
  // `relative`, its plain markup's relativeLines. With `plainCode`, a block without raw HTML
  // keeps its code plain and says so in `plainCode`: the page highlights it itself.
  function blocksOf(md, stream, env, shift, plainCode) {
    var render = function (run) { return md.renderer.render(run, md.options, env); };
    return plainBlocks(stream, render).map(function (block) {
      if (block.map) block.map = [block.map[0] + shift, block.map[1] + shift];
      if (block.highlighted && plainCode && !block.raw) block.plainCode = true;
      else if (block.highlighted) block.built = block.highlighted();
      delete block.highlighted;
      if (!block.raw) block.relative = relativeLines(block.html);
      return block;
    });
  }

  // A document rendered a piece at a time, for a page that shows the start of a long text while
  // the rest is still being rendered. Each `next()` gives the following piece's top-level blocks
  // (see blocksOf) and the headings they hold, null after the last. Pieces parse as the whole
  // text does there, and lines and heading anchors run on from one piece to the next, so the
  // pieces joined give what `render` gives for the whole. The first piece is about
  // `options.pieceLength` long; each piece after it twice the one before, up to a limit, so a
  // long text comes in few pieces. `options.plainCode` leaves code plain (see blocksOf).
  var largestBlockPiece = 1 << 18;

  function blockPieces(markdown, options) {
    options = options || {};
    var lineOffset = integerOption(options.lineOffset);
    var md = renderer(options.rawHtml === "allow");
    var grow = function (length) { return Math.min(2 * length, Math.max(length, largestBlockPiece)); };
    var pieces = parsedPieces(md, markdown, Math.max(1, integerOption(options.pieceLength) || 32768), grow);
    var names = { used: new Set(), next: new Map() };
    var line = 0;
    return {
      next: function () {
        var piece = pieces.next();
        if (piece === null) return null;
        var shift = line;
        line += piece.lines;
        var facts = annotate(piece.stream, lineOffset + shift, names);
        var blocks = blocksOf(md, piece.stream, { lineOffset: lineOffset + shift }, shift, options.plainCode === true);
        return { blocks: blocks, headings: facts.headings, headingSlugs: facts.slugs };
      },
      references: pieces.references,
    };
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
    tokenPieces: tokenPieces,
    blockPieces: blockPieces,
    plainBlocks: plainBlocks,
    relativeLines: relativeLines,
    // A fence's code highlighted as `render` highlights it, or null when it is not.
    highlightCode: highlightCode,
    links: links,
    headingSlug: headingSlug,
    anchors: anchors,
  });
})();
