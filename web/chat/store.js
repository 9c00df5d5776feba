// The conversation, kept in the browser's storage so that it survives a reload. What is kept is
// bounded in messages and in bytes, the oldest going first, so a reload never lays out more than
// that; a message too large on its own is kept as the start of its text.
import { textOfHtml } from '../shared/sanitize.js';

const KEY = 'zv-chat:v1';
export const LIMIT = 200;
export const MAX_BYTES = 256 * 1024;
export const MESSAGE_BYTES = 32 * 1024;
const EXCERPT = 2000;
export const CUT_NOTE = '……（内容过长，只保留了开头）';

const encoder = new TextEncoder();
const sizes = new WeakMap();
const cuts = new WeakMap();

function size(m) {
  let bytes = sizes.get(m);
  if (bytes === undefined) {
    bytes = encoder.encode(JSON.stringify(m)).length;
    sizes.set(m, bytes);
  }
  return bytes;
}

// The text a message shows, without its markup.
function textOf(m) {
  const html = m.kind === 'reply' ? m.reply && m.reply.content : m.html;
  return html === undefined ? String(m.text ?? '') : textOfHtml(html);
}

function kept(m) {
  if (size(m) <= MESSAGE_BYTES) return m;
  let cut = cuts.get(m);
  if (!cut) {
    const text = Array.from(textOf(m).slice(0, EXCERPT * 2)).slice(0, EXCERPT).join('');
    cut = { id: m.id, who: m.who, kind: 'text', text: text + CUT_NOTE };
    cuts.set(m, cut);
  }
  return cut;
}

// The newest messages that fit the bounds, in their order.
export function bounded(messages) {
  const chosen = [];
  let bytes = 0;
  for (let i = messages.length - 1; i >= 0 && chosen.length < LIMIT; i -= 1) {
    const m = kept(messages[i]);
    bytes += size(m);
    if (bytes > MAX_BYTES) break;
    chosen.push(m);
  }
  return chosen.reverse();
}

// A reply still running when the page went away will not come back: its place says so, and
// keeps what is needed to ask again.
function restored(m) {
  if (!m.pending) return m;
  return { id: m.id, who: 'bot', kind: 'interrupted', apiId: m.apiId, params: m.params, content: m.content };
}

// Alerts are about the moment they were shown in, so they are not kept.
const lasting = (m) => m && m.who !== 'system';

export function loadConversation() {
  try {
    const saved = JSON.parse(localStorage.getItem(KEY) || 'null');
    if (!saved || !Array.isArray(saved.messages)) return [];
    return bounded(saved.messages.filter(lasting).map(restored));
  } catch {
    return [];
  }
}

export function saveConversation(messages) {
  try {
    localStorage.setItem(KEY, JSON.stringify({ messages: bounded(messages.filter(lasting)) }));
  } catch {
    // Storage full or disabled: the conversation then lasts as long as the page.
  }
}

let counter = 0;
export function newId() {
  counter += 1;
  return `${Date.now().toString(36)}-${counter}-${Math.random().toString(36).slice(2, 7)}`;
}
