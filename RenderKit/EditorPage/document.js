// Loads markdown into the editor and writes it back so that every block the person did not
// touch comes back byte for byte. The text is cut into pieces along markdown-it's top-level
// block lines; each piece remembers its bytes and the node it became, and the blank lines
// between pieces are kept too. A block whose node cannot carry its meaning (raw HTML,
// constructs without a node) is opened as a raw source block instead of being rewritten.
import MarkdownIt from "markdown-it";
import { schema } from "./schema.js";
import { blockFromTokens, Unrepresentable } from "./blocks.js";
import { blockMarkdown } from "./serializer.js";

export const markdown = new MarkdownIt({ html: true, linkify: false, typographer: false });

const blankLine = /^[ \t]*(?:\r\n|\r|\n)?$/;

function splitLines(text) {
  return text.match(/[^\r\n]*(?:\r\n|\r|\n)|[^\r\n]+$/g) || [];
}

// Top-level blocks as [first token, end token, first line, end line].
function topLevelBlocks(tokens) {
  const blocks = [];
  let i = 0;
  while (i < tokens.length) {
    const start = i;
    const token = tokens[i];
    let depth = token.nesting;
    i += 1;
    while (depth > 0 && i < tokens.length) {
      depth += tokens[i].nesting;
      i += 1;
    }
    if (token.map) blocks.push([start, i, token.map[0], token.map[1]]);
  }
  return blocks;
}

function rendered(tokens, env) {
  return markdown.renderer.render(tokens, markdown.options, env);
}

// The node for one block, or null when the editor would change what it means. A node that
// writes back as the very same text needs no further check.
function faithfulNode(tokens, start, end, env, text) {
  let node;
  try {
    node = blockFromTokens(tokens, start, end);
  } catch (error) {
    if (error instanceof Unrepresentable) return null;
    throw error;
  }
  const written = blockMarkdown(node);
  if (written === text || written === text + "\n") return node;
  const original = rendered(tokens.slice(start, end), env);
  const again = markdown.parse(written, { references: Object.assign({}, env.references) });
  return rendered(again, env) === original ? node : null;
}

function rawNode(text) {
  const shown = text.replace(/(?:\r\n|\r|\n)$/, "");
  return schema.nodes.raw_block.create(null, shown ? schema.text(shown) : null);
}

export class EditorDocument {
  constructor() {
    this.prefix = "";
    this.pieces = []; // { text, node }: the bytes and the node of each top-level block
    this.gaps = [""]; // gaps[i]: blank lines before piece i; the last one trails the text
    this.lineEnding = "\n";
    this.rawCount = 0;
  }

  // Builds the editor document for the load input {source, body}. Text before the body (the
  // front matter) is kept aside, unchanged.
  load(input) {
    const source = typeof input.source === "string" ? input.source : "";
    let body = typeof input.body === "string" ? input.body : source;
    if (!source.endsWith(body)) body = source;
    this.prefix = source.slice(0, source.length - body.length);
    this.lineEnding = body.includes("\r\n") ? "\r\n" : "\n";
    this.pieces = [];
    this.gaps = [];
    this.rawCount = 0;

    const env = {};
    const tokens = markdown.parse(body, env);
    const lines = splitLines(body);
    let line = 0;
    let gap = "";
    // `makeNode` gives the block's node for its text, or null to keep it as raw source.
    const addPiece = (text, makeNode) => {
      // Blank lines at a block's end belong to the gap after it, so a rewritten block never
      // loses the separation from its neighbour.
      const own = splitLines(text);
      let trailing = "";
      while (own.length > 0 && blankLine.test(own[own.length - 1])) trailing = own.pop() + trailing;
      if (own.length === 0) {
        gap += trailing;
        return;
      }
      const kept = own.join("");
      let node = makeNode ? makeNode(kept.replace(/\r\n?/g, "\n")) : null;
      if (!node) {
        node = rawNode(kept);
        this.rawCount += 1;
      }
      const key = this.pieces.length;
      node = node.type.create(Object.assign({}, node.attrs, { key }), node.content, node.marks);
      this.gaps.push(gap);
      this.pieces.push({ text: kept, node });
      gap = trailing;
    };
    const addGap = (from, to) => {
      // Lines outside every block (link reference definitions) are kept as raw blocks.
      let run = "";
      for (let i = from; i < to; i++) {
        if (blankLine.test(lines[i])) {
          if (run) {
            addPiece(run, null);
            run = "";
          }
          gap += lines[i];
        } else {
          run += lines[i];
        }
      }
      if (run) addPiece(run, null);
    };
    for (const [start, end, first, last] of topLevelBlocks(tokens)) {
      if (first < line) continue;
      addGap(line, first);
      const text = lines.slice(first, last).join("");
      addPiece(text, (kept) => faithfulNode(tokens, start, end, env, kept));
      line = Math.max(line, last);
    }
    addGap(line, lines.length);
    this.gaps.push(gap);
    const nodes = this.pieces.map((piece) => piece.node);
    if (nodes.length === 0) nodes.push(schema.nodes.paragraph.create());
    return schema.nodes.doc.create(null, nodes);
  }

  // The markdown of an editor document made from this one.
  markdown(doc) {
    return this.written(doc).text;
  }

  // Where the caret of an editor state made from this one stands in its markdown (UTF-16 code
  // units): the caret's block is written once more with a character no text holds typed at the
  // caret, and the place of that character counts.
  caretOffset(state) {
    const marker = "\ue000";
    const doc = state.doc;
    const head = state.selection.head;
    const index = Math.min(doc.resolve(head).index(0), doc.childCount - 1);
    let marked = doc.child(index);
    try {
      const typed = state.tr.insertText(marker, head).doc;
      if (typed.childCount === doc.childCount) marked = typed.child(index);
    } catch (error) {
      // Not a place text goes: the block's start counts.
    }
    return this.offset(doc, index, marked, marker);
  }

  // Where top-level block `index` of `doc` falls in its markdown, given the same block with
  // `marker` typed at the caret: its start, then the marker's place in it.
  offset(doc, index, marked, marker) {
    const { text, starts } = this.written(doc);
    if (index < 0 || index >= starts.length) return text.length;
    const block = this.blockText(doc.child(index), this.keyOf(doc.child(index)), index === doc.childCount - 1);
    let written = blockMarkdown(marked);
    const at = written.indexOf(marker);
    if (at < 0) return starts[index];
    written = written.slice(0, at);
    if (this.lineEnding !== "\n") written = written.replace(/\n/g, this.lineEnding);
    return starts[index] + Math.min(written.length, block.length);
  }

  // The line of its markdown (counted from 0, front matter included) where top-level block
  // `index` of `doc` starts; the first line for an index before the first block.
  lineOf(doc, index) {
    if (index < 0) return 0;
    const { text, starts } = this.written(doc);
    const end = index < starts.length ? starts[index] : text.length;
    const breaks = text.slice(0, end).match(/\r\n|\r|\n/g);
    return breaks ? breaks.length : 0;
  }

  keyOf(child) {
    return Number.isInteger(child.attrs.key) && child.attrs.key < this.pieces.length ? child.attrs.key : null;
  }

  // The markdown and where each top-level block's text starts in it.
  written(doc) {
    const keys = [];
    doc.forEach((child) => keys.push(child.attrs.key));
    if (this.pieces.length === 0 && doc.childCount === 1 && doc.firstChild.content.size === 0) {
      return { text: this.prefix + this.gaps.join(""), starts: [this.prefix.length] };
    }
    let out = this.prefix;
    const starts = [];
    doc.forEach((child, _, index) => {
      const key = this.keyOf(child);
      const previous = index > 0 ? keys[index - 1] : -1;
      if (key !== null && key === previous + 1) out += this.gaps[key];
      else if (index > 0) out += this.lineEnding;
      starts.push(out.length);
      out += this.blockText(child, key, index === doc.childCount - 1);
    });
    if (keys[keys.length - 1] === this.pieces.length - 1) out += this.gaps[this.gaps.length - 1];
    return { text: out, starts };
  }

  blockText(node, key, isLast) {
    const piece = key === null ? null : this.pieces[key];
    if (piece && node.eq(piece.node)) {
      if (isLast || /(?:\r\n|\r|\n)$/.test(piece.text)) return piece.text;
      return piece.text + this.lineEnding;
    }
    let text = blockMarkdown(node);
    if (this.lineEnding !== "\n") text = text.replace(/\n/g, this.lineEnding);
    if (piece && isLast && !/(?:\r\n|\r|\n)$/.test(piece.text)) text = text.replace(/(?:\r\n|\n)$/, "");
    return text;
  }
}
