// Messages that follow an action: shown once, in a corner that stays in view however far the
// page is scrolled, then gone. Errors stay longer and can be closed at once.
import { useEffect, useState } from 'preact/hooks';

const SHOWN_MS = { ok: 4000, error: 8000 };
let items = [];
let counter = 0;
const listeners = new Set();

function changed() {
  for (const fn of listeners) fn(items);
}

export function dismiss(id) {
  items = items.filter((t) => t.id !== id);
  changed();
}

export function toast(kind, text) {
  if (!text) return;
  counter += 1;
  const id = counter;
  items = [...items, { id, kind, text }];
  changed();
  setTimeout(() => dismiss(id), SHOWN_MS[kind] || SHOWN_MS.ok);
}

export function Toasts() {
  const [shown, setShown] = useState(items);
  useEffect(() => {
    listeners.add(setShown);
    return () => listeners.delete(setShown);
  }, []);
  return (
    <div class="toasts" role="status" aria-live="polite">
      {shown.map((t) => (
        <div key={t.id} class={`toast notice notice-${t.kind === 'ok' ? 'ok' : 'error'}`} data-test="server-message">
          <span>{t.text}</span>
          <button class="btn btn-text toast-close" type="button" aria-label="关闭提示" onClick={() => dismiss(t.id)}>×</button>
        </div>
      ))}
    </div>
  );
}
