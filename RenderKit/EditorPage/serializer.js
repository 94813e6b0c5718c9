// Writes editor blocks as markdown. Only blocks that changed are written this way; untouched
// blocks go back as their original bytes (document.js).
import { MarkdownSerializer, defaultMarkdownSerializer } from "prosemirror-markdown";

const nodes = defaultMarkdownSerializer.nodes;
const marks = defaultMarkdownSerializer.marks;

function longestRun(text, character) {
  let longest = 0;
  let run = 0;
  for (const c of text) {
    run = c === character ? run + 1 : 0;
    if (run > longest) longest = run;
  }
  return longest;
}

// A link or image destination as markdown: in angle brackets when it holds spaces or
// brackets that would end it early.
function destination(url) {
  if (url === "" || /[\s<>()]/.test(url)) return "<" + url.replace(/[<>\\]/g, "\\$&").replace(/\n/g, "%0A") + ">";
  return url.replace(/\\/g, "\\\\");
}

function titlePart(title) {
  return title ? ' "' + title.replace(/["\\]/g, "\\$&") + '"' : "";
}

function renderList(state, node, prefixFor) {
  const width = Math.max(...Array.from({ length: node.childCount }, (_, i) => prefixFor(i).length));
  state.renderList(node, " ".repeat(width), (i) => {
    const prefix = prefixFor(i);
    return prefix + " ".repeat(width - prefix.length);
  });
}

// One cell's inline content on one line, with pipes escaped so the row keeps its columns.
function cellText(serializer, cell) {
  const paragraph = cell.type.schema.nodes.paragraph.create(null, cell.content);
  const doc = cell.type.schema.topNodeType.create(null, [paragraph]);
  return serializer.serialize(doc).replace(/\n/g, " ").replace(/\|/g, "\\|").trim();
}

function delimiterFor(align) {
  if (align === "left") return ":---";
  if (align === "right") return "---:";
  if (align === "center") return ":---:";
  return "---";
}

export const serializer = new MarkdownSerializer({
  blockquote: nodes.blockquote,
  heading: nodes.heading,
  paragraph: nodes.paragraph,
  image(state, node) {
    state.write("![" + state.esc(node.attrs.alt || "") + "](" + destination(node.attrs.src) + titlePart(node.attrs.title) + ")");
  },
  hard_break: nodes.hard_break,
  text: nodes.text,
  code_block(state, node) {
    const character = node.attrs.fence && node.attrs.fence[0] === "~" ? "~" : "`";
    const fence = character.repeat(Math.max(3, longestRun(node.textContent, character) + 1));
    state.write(fence + (node.attrs.language || "") + "\n");
    state.text(node.textContent, false);
    state.ensureNewLine();
    state.write(fence);
    state.closeBlock(node);
  },
  raw_block(state, node) {
    state.text(node.textContent, false);
    state.closeBlock(node);
  },
  horizontal_rule(state, node) {
    state.write(node.attrs.markup || "---");
    state.closeBlock(node);
  },
  bullet_list(state, node) {
    renderList(state, node, () => (node.attrs.bullet || "-") + " ");
  },
  ordered_list(state, node) {
    const start = Number.isInteger(node.attrs.order) ? node.attrs.order : 1;
    const delimiter = node.attrs.delimiter === ")" ? ")" : ".";
    renderList(state, node, (i) => String(start + i) + delimiter + " ");
  },
  list_item(state, node) {
    if (node.attrs.checked !== null) state.write(node.attrs.checked ? "[x] " : "[ ] ");
    state.renderContent(node);
  },
  table(state, node) {
    const rows = [];
    let aligns = [];
    node.forEach((row, _, index) => {
      const cells = [];
      row.forEach((cell) => {
        cells.push(cellText(serializer, cell));
        if (index === 0) aligns.push(cell.attrs.align);
      });
      rows.push("| " + cells.join(" | ") + " |");
    });
    const delimiter = "| " + aligns.map(delimiterFor).join(" | ") + " |";
    rows.splice(1, 0, delimiter);
    rows.forEach((row, index) => {
      if (index > 0) state.ensureNewLine();
      state.write(row);
    });
    state.closeBlock(node);
  },
}, {
  em: marks.em,
  strong: marks.strong,
  link: {
    open: marks.link.open,
    close(state, mark, parent, index) {
      if (state.inAutolink) return marks.link.close(state, mark, parent, index);
      return "](" + destination(mark.attrs.href) + titlePart(mark.attrs.title) + ")";
    },
    mixable: true,
  },
  code: marks.code,
  strikethrough: { open: "~~", close: "~~", mixable: true, expelEnclosingWhitespace: true },
});

// The markdown of one block, ending with a line break.
export function blockMarkdown(node) {
  const doc = node.type.schema.topNodeType.create(null, [node]);
  return serializer.serialize(doc) + "\n";
}
