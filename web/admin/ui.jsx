// Small pieces every page uses: a runner that reports the server's messages, forms that know
// their unsaved changes, fields.
import { useEffect, useRef, useState } from 'preact/hooks';
import { toast } from './toasts.jsx';
import { DISCARD_QUESTION, track } from './unsaved.js';

// run(fn): shows "working", then the message of the envelope fn gives, or the failure's text.
// Success goes to a toast; a failure is shown beside the form with `inline` (where its Notice
// is), else as a toast. A failed run leaves every form as it was, so nothing typed is lost.
export function useRunner({ inline = false } = {}) {
  const [state, setState] = useState({ busy: false, text: '' });
  async function run(fn, { quiet } = {}) {
    setState({ busy: true, text: '' });
    try {
      const envelope = await fn();
      setState({ busy: false, text: '' });
      if (!quiet) toast('ok', (envelope && envelope.msg) || '完成');
      return envelope || true;
    } catch (err) {
      setState({ busy: false, text: inline && err.kind !== 'auth' ? err.message : '' });
      if (err.kind === 'auth') return null;
      if (!inline) toast('error', err.message);
      return null;
    }
  }
  const clear = () => setState({ busy: false, text: '' });
  return { ...state, kind: state.text ? 'error' : '', run, clear };
}

// The failure of the last run, beside the buttons that started it, brought into view.
export function Notice({ runner }) {
  const ref = useRef(null);
  useEffect(() => {
    if (runner.text) ref.current?.scrollIntoView({ block: 'nearest' });
  }, [runner.text]);
  if (!runner.text) return null;
  return <div ref={ref} class="notice notice-error" role="alert" data-test="server-message">{runner.text}</div>;
}

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

// The values of one form, with the last saved (or loaded) ones as its baseline. New values
// from the server are taken in only while the form has no changes of its own; while it has,
// leaving the page asks first.
export function useForm(initial) {
  const [values, set] = useState(initial);
  const base = useRef(initial);
  const latest = useRef(values);
  latest.current = values;
  useEffect(() => track(() => !same(latest.current, base.current)), []);
  const incoming = JSON.stringify(initial);
  useEffect(() => {
    if (incoming === JSON.stringify(base.current)) return;
    if (same(latest.current, base.current)) set(initial);
    base.current = initial;
  }, [incoming]);
  return {
    values,
    set,
    dirty: !same(values, base.current),
    isDirty: () => !same(latest.current, base.current),
    // After a save: what was sent is the new baseline (`next`, when the form clears itself).
    saved(next = latest.current) {
      base.current = next;
      latest.current = next;
      set(next);
    },
  };
}

// Closing a form asks first when it holds changes.
export function mayDiscard(form) {
  return !form.isDirty() || window.confirm(DISCARD_QUESTION);
}

// The problems of a form's fields, shown once a save was tried and then kept up to date as the
// fields change. check(values) gives {name: message}.
export function useChecks(check, values) {
  const [tried, setTried] = useState(false);
  const problems = tried ? check(values) : {};
  const formRef = useRef(null);
  // True when the form may be sent; otherwise shows the problems and focuses the first one.
  function pass() {
    setTried(true);
    const found = check(values);
    const first = Object.keys(found)[0];
    if (!first) return true;
    requestAnimationFrame(() => formRef.current?.querySelector(`[name="${first}"]`)?.focus());
    return false;
  }
  return { problems, pass, formRef };
}

let fieldCounter = 0;
export function fieldId(prefix) {
  fieldCounter += 1;
  return `${prefix}-${fieldCounter}`;
}

// One labelled input bound to values[name]; type: text | password | email | number | textarea |
// select | checkbox. `error` is shown beside the field; `focus` focuses it when first shown.
export function Field({ label, name, values, set, type = 'text', options, hint, wide, rows, error,
  autoComplete, focus }) {
  const [id] = useState(() => fieldId(name));
  const ref = useRef(null);
  useEffect(() => { if (focus) ref.current?.focus(); }, []);
  const value = values[name];
  const onValue = (v) => set({ ...values, [name]: v });
  const hintId = hint ? `${id}-hint` : '';
  const errorId = error ? `${id}-error` : '';
  const described = [errorId, hintId].filter(Boolean).join(' ') || undefined;
  const invalid = error ? 'true' : undefined;
  if (type === 'checkbox') {
    return (
      <label class={`check${wide ? ' wide' : ''}`} for={id}>
        <input ref={ref} id={id} name={name} type="checkbox" checked={!!value}
          onChange={(e) => onValue(e.currentTarget.checked)} />
        <span>{label}</span>
      </label>
    );
  }
  let control;
  if (type === 'textarea') {
    control = <textarea ref={ref} id={id} name={name} rows={rows || 4} value={value ?? ''} spellcheck={false}
      aria-describedby={described} aria-invalid={invalid} onInput={(e) => onValue(e.currentTarget.value)} />;
  } else if (type === 'select') {
    control = (
      <select ref={ref} id={id} name={name} value={value} aria-describedby={described}
        onChange={(e) => onValue(e.currentTarget.value)}>
        {options.map(([v, text]) => <option key={v} value={v}>{text}</option>)}
      </select>
    );
  } else {
    control = <input ref={ref} id={id} name={name} type={type} value={value ?? ''} autoComplete={autoComplete}
      autofocus={focus || undefined} aria-describedby={described} aria-invalid={invalid}
      onInput={(e) => onValue(e.currentTarget.value)} />;
  }
  // The hint stays outside the label, so that the field's name is its label alone.
  return (
    <div class={`field${wide ? ' wide' : ''}${error ? ' invalid' : ''}`}>
      <label for={id}>{label}</label>
      {control}
      {error && <small id={errorId} class="field-error" data-test="field-error">{error}</small>}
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
