// The formatting commands the native side sends by name. They work on an editor state and a
// dispatch function only, so they run the same with or without a page.
import { lift, setBlockType, toggleMark, wrapIn } from "prosemirror-commands";
import { liftListItem, sinkListItem, wrapInList } from "prosemirror-schema-list";
import { schema } from "./schema.js";
import { asOwnStep } from "./steps.js";

const nodes = schema.nodes;

function parentOfType(state, type) {
  const { $from } = state.selection;
  for (let depth = $from.depth; depth > 0; depth--) {
    if ($from.node(depth).type === type) return { node: $from.node(depth), pos: $from.before(depth), depth };
  }
  return null;
}

function nearestList(state) {
  const { $from } = state.selection;
  for (let depth = $from.depth; depth > 0; depth--) {
    const type = $from.node(depth).type;
    if (type === nodes.bullet_list || type === nodes.ordered_list) return type;
  }
  return null;
}

function toggleList(type) {
  return (state, dispatch) => {
    const current = nearestList(state);
    if (current === type) return liftListItem(nodes.list_item)(state, dispatch);
    if (current) {
      const list = parentOfType(state, current);
      if (dispatch) dispatch(state.tr.setNodeMarkup(list.pos, type, { key: list.node.attrs.key }));
      return true;
    }
    return wrapInList(type)(state, dispatch);
  };
}

function toggleTaskItem(state, dispatch) {
  const item = parentOfType(state, nodes.list_item);
  if (item) {
    if (dispatch) {
      const checked = item.node.attrs.checked === null ? false : null;
      dispatch(state.tr.setNodeMarkup(item.pos, null, Object.assign({}, item.node.attrs, { checked })));
    }
    return true;
  }
  let wrapped = null;
  if (!wrapInList(nodes.bullet_list)(state, (tr) => { wrapped = tr; })) return false;
  if (dispatch) {
    const after = wrapped.doc.resolve(wrapped.mapping.map(state.selection.from));
    for (let depth = after.depth; depth > 0; depth--) {
      if (after.node(depth).type === nodes.list_item) {
        wrapped.setNodeMarkup(after.before(depth), null, Object.assign({}, after.node(depth).attrs, { checked: false }));
        break;
      }
    }
    dispatch(wrapped);
  }
  return true;
}

function toggleWrap(type) {
  return (state, dispatch) => (parentOfType(state, type) ? lift(state, dispatch) : wrapIn(type)(state, dispatch));
}

function toggleBlock(type, attrs) {
  return (state, dispatch) => {
    const { $from } = state.selection;
    const parent = $from.parent;
    // A top-level block keeps its key, so the blank lines around it stay as they were.
    const key = $from.depth === 1 && state.selection.$to.parent === parent ? parent.attrs.key : null;
    if (parent.type === type && (!attrs || parent.attrs.level === attrs.level)) {
      return setBlockType(nodes.paragraph, { key })(state, dispatch);
    }
    return setBlockType(type, Object.assign({ key }, attrs))(state, dispatch);
  };
}

function insertBlock(make) {
  return (state, dispatch) => {
    if (dispatch) dispatch(state.tr.replaceSelectionWith(make()).scrollIntoView());
    return true;
  };
}

function newTable() {
  const cell = (type) => type.create(null);
  const row = (type) => nodes.table_row.create(null, [cell(type), cell(type), cell(type)]);
  return nodes.table.create(null, [row(nodes.table_header), row(nodes.table_cell), row(nodes.table_cell)]);
}

function text(value, name) {
  return value && typeof value[name] === "string" ? value[name] : "";
}

function insertLink(value) {
  return (state, dispatch) => {
    const href = text(value, "href");
    if (!href) return false;
    const mark = schema.marks.link.create({ href });
    const { from, to, empty } = state.selection;
    if (!dispatch) return true;
    const label = text(value, "text");
    if (empty || (label && label !== state.doc.textBetween(from, to))) {
      const shown = label || href;
      dispatch(state.tr.replaceSelectionWith(schema.text(shown, [mark]), false).scrollIntoView());
    } else {
      dispatch(state.tr.addMark(from, to, mark).scrollIntoView());
    }
    return true;
  };
}

function insertImage(value) {
  return (state, dispatch) => {
    const src = text(value, "src");
    if (!src) return false;
    const image = nodes.image.create({ src, alt: text(value, "alt") });
    if (dispatch) dispatch(state.tr.replaceSelectionWith(image).scrollIntoView());
    return true;
  };
}

function headingLevel(value) {
  const level = value ? Number(value.level) : 1;
  return Number.isInteger(level) ? Math.min(6, Math.max(1, level)) : 1;
}

const table = {
  bold: () => toggleMark(schema.marks.strong),
  italic: () => toggleMark(schema.marks.em),
  strikethrough: () => toggleMark(schema.marks.strikethrough),
  code: () => toggleMark(schema.marks.code),
  paragraph: () => toggleBlock(nodes.paragraph),
  heading: (value) => toggleBlock(nodes.heading, { level: headingLevel(value) }),
  bulletedList: () => toggleList(nodes.bullet_list),
  numberedList: () => toggleList(nodes.ordered_list),
  taskItem: () => toggleTaskItem,
  quote: () => toggleWrap(nodes.blockquote),
  codeBlock: () => toggleBlock(nodes.code_block),
  table: () => insertBlock(newTable),
  divider: () => insertBlock(() => nodes.horizontal_rule.create()),
  indent: () => sinkListItem(nodes.list_item),
  outdent: () => liftListItem(nodes.list_item),
  link: insertLink,
  image: insertImage,
};

// Runs the named command, as an undo step of its own; false when the name is unknown or the
// command does not apply here.
export function runCommand(state, dispatch, name, value) {
  if (typeof name !== "string" || !Object.prototype.hasOwnProperty.call(table, name)) return false;
  return asOwnStep(table[name](value && typeof value === "object" ? value : {}))(state, dispatch);
}
