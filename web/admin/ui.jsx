// Small pieces every page uses: notices, fields, a runner that shows the server's messages.
import { useState } from 'preact/hooks';

// run(fn): shows "working", then the message of the envelope fn gives, or the failure's text.
// A failed run leaves every form as it was, so nothing typed is lost.
export function useRunner() {
  const [state, setState] = useState({ busy: false, kind: '', text: '' });
  async function run(fn, { quiet } = {}) {
    setState({ busy: true, kind: '', text: '' });
    try {
      const envelope = await fn();
      setState({ busy: false, kind: quiet ? '' : 'ok', text: quiet ? '' : (envelope && envelope.msg) || '完成' });
      return envelope || true;
    } catch (err) {
      if (err.kind === 'auth') return null;
      setState({ busy: false, kind: 'error', text: err.message });
      return null;
    }
  }
  const clear = () => setState({ busy: false, kind: '', text: '' });
  return { ...state, run, clear };
}

export function Notice({ runner }) {
  if (!runner.text) return null;
  return (
    <div class={`notice notice-${runner.kind === 'ok' ? 'ok' : 'error'}`}
      role={runner.kind === 'ok' ? 'status' : 'alert'} data-test="server-message">
      {runner.text}
    </div>
  );
}

let fieldCounter = 0;
export function fieldId(prefix) {
  fieldCounter += 1;
  return `${prefix}-${fieldCounter}`;
}

// One labelled input bound to values[name]; type: text | password | number | textarea | select | checkbox.
export function Field({ label, name, values, set, type = 'text', options, hint, wide, rows }) {
  const [id] = useState(() => fieldId(name));
  const value = values[name];
  const onValue = (v) => set({ ...values, [name]: v });
  const hintId = hint ? `${id}-hint` : undefined;
  if (type === 'checkbox') {
    return (
      <label class={`check${wide ? ' wide' : ''}`} for={id}>
        <input id={id} type="checkbox" checked={!!value} onChange={(e) => onValue(e.currentTarget.checked)} />
        <span>{label}</span>
      </label>
    );
  }
  let control;
  if (type === 'textarea') {
    control = <textarea id={id} name={name} rows={rows || 4} value={value ?? ''} spellcheck={false}
      aria-describedby={hintId} onInput={(e) => onValue(e.currentTarget.value)} />;
  } else if (type === 'select') {
    control = (
      <select id={id} name={name} value={value} aria-describedby={hintId}
        onChange={(e) => onValue(e.currentTarget.value)}>
        {options.map(([v, text]) => <option key={v} value={v}>{text}</option>)}
      </select>
    );
  } else {
    control = <input id={id} name={name} type={type} value={value ?? ''} autoComplete="off"
      aria-describedby={hintId} onInput={(e) => onValue(e.currentTarget.value)} />;
  }
  // The hint stays outside the label, so that the field's name is its label alone.
  return (
    <div class={`field${wide ? ' wide' : ''}`}>
      <label for={id}>{label}</label>
      {control}
      {hint && <small id={hintId} class="hint">{hint}</small>}
    </div>
  );
}

export const int = (v) => {
  const n = Number.parseInt(v, 10);
  return Number.isFinite(n) ? n : 0;
};

export function confirmDelete(what) {
  return window.confirm(`确定删除${what}吗？此操作无法撤销。`);
}
