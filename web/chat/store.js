// The conversation, kept in the browser's storage so that it survives a reload.
const KEY = 'zv-chat:v1';
const LIMIT = 200;

export function loadConversation() {
  try {
    const saved = JSON.parse(localStorage.getItem(KEY) || 'null');
    if (!saved || !Array.isArray(saved.messages)) return [];
    // A reply still running when the page went away will not come back.
    return saved.messages.filter((m) => !m.pending);
  } catch {
    return [];
  }
}

export function saveConversation(messages) {
  try {
    localStorage.setItem(KEY, JSON.stringify({ messages: messages.slice(-LIMIT) }));
  } catch {
    // Storage full or disabled: the conversation then lasts as long as the page.
  }
}

let counter = 0;
export function newId() {
  counter += 1;
  return `${Date.now().toString(36)}-${counter}-${Math.random().toString(36).slice(2, 7)}`;
}
