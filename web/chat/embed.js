// The chat framed by another site through the embed loader (/frontend/?embed=1): a compact
// layout, and the messages with the loader. A message is taken only from the parent window and
// only when the parent's origin is one of the embedding sites the server names (or the server's
// own, as in the back office's preview); what the chat says goes to that origin alone. Messages: from the loader "open" and "closed"; to it "ready"
// (with the bot's title), "close" (Escape pressed in the chat) and "unread" (bot replies that
// came while the panel was closed).
import { useEffect, useRef } from 'preact/hooks';
import { send, dataOf } from '../shared/api.js';
import './embed.css';

const params = new URLSearchParams(location.search);
export const embedded = params.get('embed') === '1';
if (embedded) document.documentElement.dataset.embed = '';

// The parent's origin as the browser tells it where it can (the address the loader put in the
// frame's URL is only a claim, so it serves where the browser says nothing); checked against
// the server's list before anything is sent or taken.
function parentOrigin() {
  const told = location.ancestorOrigins;
  if (told && told.length) return told[0];
  return params.get('host') || '';
}

async function allowedParent() {
  if (!embedded || window.parent === window) return '';
  const origin = parentOrigin();
  // The server's own pages (the back office's preview) are always among them.
  if (origin === location.origin) return origin;
  try {
    const { envelope } = await send('/embed/get_embed_setting');
    const { origins } = dataOf(envelope) || {};
    return Array.isArray(origins) && origins.includes(origin) ? origin : '';
  } catch {
    return '';
  }
}

const link = { origin: '', open: true, seen: new Set(), messages: [], title: '' };

function post(message) {
  if (link.origin) window.parent.postMessage({ zv: 'embed', ...message }, link.origin);
}

// Bot replies are unread when they arrive while the panel is closed; opening reads them all.
const replies = (messages) => messages.filter((m) => m.who === 'bot' && !m.pending).map((m) => m.id);

function countUnread() {
  if (link.open) replies(link.messages).forEach((id) => link.seen.add(id));
  post({ type: 'unread', count: replies(link.messages).filter((id) => !link.seen.has(id)).length });
}

function onMessage(e) {
  if (e.source !== window.parent || e.origin !== link.origin) return;
  const m = e.data;
  if (!m || m.zv !== 'embed') return;
  if (m.type === 'open' || m.type === 'closed') {
    link.open = m.type === 'open';
    if (link.open) document.getElementById('box')?.focus();
    countUnread();
  }
}

function onKey(e) {
  if (e.key === 'Escape' && !e.defaultPrevented) post({ type: 'close' });
}

let started = null;
function start() {
  started ??= allowedParent().then((origin) => {
    if (!origin) return;
    link.origin = origin;
    window.addEventListener('message', onMessage);
    document.addEventListener('keydown', onKey);
    post({ type: 'ready', title: link.title });
  });
  return started;
}

// In the chat: keeps the loader told of the bot's title and of unread replies.
export function useEmbedding(messages, title) {
  const first = useRef(true);
  link.messages = messages;
  link.title = title;
  useEffect(() => {
    if (!embedded) return;
    if (first.current) {
      first.current = false;
      // What was said before this page was opened counts as read.
      replies(messages).forEach((id) => link.seen.add(id));
      start();
    }
    countUnread();
  }, [messages]);
  useEffect(() => {
    if (link.origin && title) post({ type: 'title', title });
  }, [title]);
}
