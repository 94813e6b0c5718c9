// Turns markdown-it block tokens into editor nodes. Anything the editor has no node or mark
// for (raw HTML, unknown plugins' tokens) throws Unrepresentable, and the caller keeps that
// block as its source instead.
import { schema } from "./schema.js";

export class Unrepresentable extends Error {}

const taskPrefix = /^\[([ xX])\](?:[ \t]+|$)/;

function attribute(token, name) {
  const value = token.attrGet(name);
  return value === null ? null : value;
}

function alignOf(token) {
  const style = attribute(token, "style") || "";
  const match = /text-align:\s*(left|right|center)/.exec(style);
  return match ? match[1] : null;
}

function inlineNodes(children) {
  const out = [];
  let active = [];
  const pushText = (text) => {
    if (text.length > 0) out.push(schema.text(text, active));
  };
  for (const token of children || []) {
    switch (token.type) {
    case "text":
      pushText(token.content);
      break;
    case "softbreak":
      pushText("\n");
      break;
    case "hardbreak":
      out.push(schema.nodes.hard_break.create());
      break;
    case "code_inline":
      active = schema.marks.code.create().addToSet(active);
      pushText(token.content);
      active = schema.marks.code.removeFromSet(active);
      break;
    case "em_open": active = schema.marks.em.create().addToSet(active); break;
    case "em_close": active = schema.marks.em.removeFromSet(active); break;
    case "strong_open": active = schema.marks.strong.create().addToSet(active); break;
    case "strong_close": active = schema.marks.strong.removeFromSet(active); break;
    case "s_open": active = schema.marks.strikethrough.create().addToSet(active); break;
    case "s_close": active = schema.marks.strikethrough.removeFromSet(active); break;
    case "link_open":
      active = schema.marks.link.create({ href: attribute(token, "href") || "", title: attribute(token, "title") })
        .addToSet(active);
      break;
    case "link_close":
      active = schema.marks.link.removeFromSet(active);
      break;
    case "image":
      out.push(schema.nodes.image.create({
        src: attribute(token, "src") || "",
        alt: plainText(token.children),
        title: attribute(token, "title"),
      }, null, active));
      break;
    default:
      throw new Unrepresentable(token.type);
    }
  }
  if (active.length > 0) throw new Unrepresentable("unclosed mark");
  return out;
}

function plainText(children) {
  let text = "";
  for (const token of children || []) {
    if (token.type === "text" || token.type === "code_inline") text += token.content;
    else if (token.type === "softbreak" || token.type === "hardbreak") text += "\n";
    else if (token.type === "image") text += plainText(token.children);
  }
  return text;
}

// Reads the block starting at tokens[index]; returns [node, index after it].
function readBlock(tokens, index) {
  const token = tokens[index];
  switch (token.type) {
  case "paragraph_open": {
    const inline = tokens[index + 1];
    return [schema.nodes.paragraph.create(null, inlineNodes(inline.children)), index + 3];
  }
  case "heading_open": {
    const inline = tokens[index + 1];
    const level = Number(token.tag.slice(1));
    return [schema.nodes.heading.create({ level }, inlineNodes(inline.children)), index + 3];
  }
  case "fence":
    return [schema.nodes.code_block.create({ language: token.info || "", fence: token.markup },
      token.content ? schema.text(token.content.replace(/\n$/, "")) : null), index + 1];
  case "code_block":
    return [schema.nodes.code_block.create({ language: "", fence: null },
      token.content ? schema.text(token.content.replace(/\n$/, "")) : null), index + 1];
  case "hr":
    return [schema.nodes.horizontal_rule.create({ markup: token.markup }), index + 1];
  case "blockquote_open": {
    const [children, next] = readChildren(tokens, index + 1, "blockquote_close");
    if (children.length === 0) children.push(schema.nodes.paragraph.create());
    return [schema.nodes.blockquote.create(null, children), next];
  }
  case "bullet_list_open":
  case "ordered_list_open": {
    const ordered = token.type === "ordered_list_open";
    const close = ordered ? "ordered_list_close" : "bullet_list_close";
    const items = [];
    let tight = true;
    let i = index + 1;
    while (tokens[i].type !== close) {
      if (tokens[i].type !== "list_item_open") throw new Unrepresentable(tokens[i].type);
      const [children, next] = readChildren(tokens, i + 1, "list_item_close", (hidden) => {
        if (!hidden) tight = false;
      });
      items.push(listItem(children));
      i = next;
    }
    const attrs = ordered
      ? { order: Number(attribute(token, "start") || 1), tight, delimiter: token.markup }
      : { tight, bullet: token.markup };
    return [(ordered ? schema.nodes.ordered_list : schema.nodes.bullet_list).create(attrs, items), i + 1];
  }
  case "table_open":
    return readTable(tokens, index);
  default:
    throw new Unrepresentable(token.type);
  }
}

function listItem(children) {
  let checked = null;
  const first = children[0];
  if (first && first.type === schema.nodes.paragraph && first.firstChild && first.firstChild.isText) {
    const match = taskPrefix.exec(first.firstChild.text);
    if (match && first.firstChild.marks.length === 0) {
      checked = match[1] !== " ";
      const rest = first.firstChild.text.slice(match[0].length);
      const content = [];
      if (rest) content.push(schema.text(rest));
      first.forEach((child, _, i) => { if (i > 0) content.push(child); });
      children[0] = schema.nodes.paragraph.create(null, content);
    }
  }
  if (children.length === 0) children.push(schema.nodes.paragraph.create());
  return schema.nodes.list_item.create({ checked }, children);
}

// Reads blocks up to the closing token; `paragraphHidden` hears of each direct paragraph's
// hidden flag (markdown-it's mark of a tight list).
function readChildren(tokens, index, close, paragraphHidden) {
  const children = [];
  let i = index;
  while (i < tokens.length && tokens[i].type !== close) {
    if (paragraphHidden && tokens[i].type === "paragraph_open") paragraphHidden(tokens[i].hidden);
    const [node, next] = readBlock(tokens, i);
    children.push(node);
    i = next;
  }
  if (i >= tokens.length) throw new Unrepresentable("unclosed " + close);
  return [children, i + 1];
}

function readTable(tokens, index) {
  const rows = [];
  let i = index + 1;
  let row = null;
  for (; tokens[i].type !== "table_close"; i++) {
    const token = tokens[i];
    switch (token.type) {
    case "thead_open": case "thead_close": case "tbody_open": case "tbody_close":
      break;
    case "tr_open":
      row = [];
      break;
    case "tr_close":
      rows.push(schema.nodes.table_row.create(null, row));
      break;
    case "th_open":
    case "td_open": {
      const type = token.type === "th_open" ? schema.nodes.table_header : schema.nodes.table_cell;
      row.push(type.create({ align: alignOf(token) }, inlineNodes(tokens[i + 1].children)));
      i += 2;
      break;
    }
    default:
      throw new Unrepresentable(token.type);
    }
  }
  return [schema.nodes.table.create(null, rows), i + 1];
}

// The editor node of one top-level block: tokens[start, end) hold exactly that block.
export function blockFromTokens(tokens, start, end) {
  const [node, next] = readBlock(tokens, start);
  if (next !== end) throw new Unrepresentable("trailing tokens");
  return node;
}
