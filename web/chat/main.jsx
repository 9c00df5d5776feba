import { render } from 'preact';
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { send, dataOf } from '../shared/api.js';
import { Avatar } from '../shared/avatar.jsx';
import { LongText } from '../shared/long-text.jsx';
import { Buttons, Html, isFill, Media, Reply } from '../shared/reply.jsx';
import { safeUrl } from '../shared/sanitize.js';
import { report } from './insights.js';
import { findAnswer, formFields, paramsFrom } from './match.js';
import { loadConversation, newId, saveConversation } from './store.js';
import { useEmbedding } from './embed.js';
import '../shared/base.css';
import './chat.css';

const USER_API = '/api/user';
const NO_MATCH = (text) => `没有找到与“${text}”匹配的指令，换个说法试试吧。`;
const INTERRUPTED = '页面刷新时这条回复还没有收到，已中断。';
const WAITING = '正在回复…';
const CLEAR_QUESTION = '确定清空对话吗？聊天记录将被删除，无法恢复。';

async function get(path) {
  const { envelope } = await send(USER_API + path);
  return dataOf(envelope);
}

// Local uploads are stored as paths below the ingress; outside links are kept as they are.
function mediaUrl(src, type) {
  if (!src) return '';
  return type === 1 && !/^(https?:)?\//.test(src) ? `/zv/${src}` : src;
}

function ParamForm({ api, message, onSubmit, disabled }) {
  const fields = formFields(api);
  const [values, setValues] = useState(() =>
    Object.fromEntries(fields.map((f) => [f.param_index, f.default_value || ''])));
  const set = (i) => (e) => setValues({ ...values, [i]: e.currentTarget.value });
  return (
    <form class="param-form" onSubmit={(e) => { e.preventDefault(); onSubmit(paramsFrom(fields, values)); }}>
      {api.desc && <p class="hint">{api.desc}</p>}
      {fields.map((f) => {
        const id = `${message.id}-${f.param_index}`;
        const options = (f.options || []).filter((o) => o.status === 1);
        return (
          <label class="field" for={id} key={f.param_index}>
            <span>{f.placeholder || f.param_name}</span>
            {options.length ? (
              <select id={id} value={values[f.param_index]} onChange={set(f.param_index)}>
                {!options.some((o) => o.value === values[f.param_index]) && <option value={values[f.param_index]}>{values[f.param_index] || '请选择'}</option>}
                {options.map((o) => <option key={o.id} value={o.value}>{o.label || o.value}</option>)}
              </select>
            ) : (
              <input id={id} value={values[f.param_index]} placeholder={f.placeholder}
                onInput={set(f.param_index)} />
            )}
          </label>
        );
      })}
      <button class="btn btn-primary" type="submit" disabled={disabled}>
        {api.submit_button_text || '提交'}
      </button>
    </form>
  );
}

function Message({ m, profile, apis, onAction, onForm, onResend }) {
  if (m.who === 'system') {
    return <li class="system" role="alert">{m.text}</li>;
  }
  const mine = m.who === 'user';
  let body;
  if (m.kind === 'text') body = <div class="text"><LongText text={m.text} /></div>;
  else if (m.kind === 'html') {
    body = (
      <>
        <Html html={m.html} />
        <Media video={m.video} />
        <Buttons buttons={m.buttons} onAction={onAction} />
      </>
    );
  } else if (m.kind === 'reply') body = <Reply reply={m.reply} onAction={onAction} />;
  else if (m.kind === 'error') body = <Html class="html failure" html={m.html} />;
  else if (m.kind === 'interrupted') {
    body = (
      <div class="text interrupted">
        <p>{INTERRUPTED}</p>
        {m.apiId !== undefined && (
          <button class="btn btn-default is-plain" type="button" onClick={() => onResend(m)}>重新发送</button>
        )}
      </div>
    );
  }
  else if (m.kind === 'notice') {
    body = <div class="text notice-run">{m.pending && <span class="spinner" aria-hidden="true" />} <LongText text={m.text} /></div>;
  } else if (m.kind === 'form') {
    const api = apis.find((a) => a.id === m.apiId);
    body = api ? <ParamForm api={api} message={m} onSubmit={(p) => onForm(api, p, m)} />
      : <div class="text hint">此接口已不可用。</div>;
  }
  return (
    <li class={`msg ${mine ? 'mine' : 'bot'}`} data-kind={m.kind}>
      {!mine && <Avatar url={profile && profile.avatar_url} name={(profile && profile.nickname) || '机器人'} />}
      <div class="bubble-wrap">
        {!mine && <div class="name">{(profile && profile.nickname) || '机器人'}</div>}
        <div class="bubble reply-box">{body}</div>
      </div>
    </li>
  );
}

function greetingsFrom(defaults) {
  return defaults.map((d) => ({
    id: newId(), who: d.is_bot_message === false ? 'user' : 'bot', kind: 'html',
    html: d.content, buttons: d.buttons || [],
  }));
}

function App() {
  const [site, setSite] = useState(null);
  const [profile, setProfile] = useState(null);
  const [commands, setCommands] = useState([]);
  const [apis, setApis] = useState([]);
  const [defaults, setDefaults] = useState(null);
  // Until the lists have come, what is said waits for them rather than matching nothing.
  const [listed, setListed] = useState(false);
  const early = useRef([]);
  const [messages, setMessages] = useState(loadConversation);
  const [input, setInput] = useState('');
  const [tip, setTip] = useState('');
  const [loadError, setLoadError] = useState('');
  const [busy, setBusy] = useState(0);
  const listRef = useRef(null);
  const boxRef = useRef(null);
  const messagesRef = useRef(messages);
  messagesRef.current = messages;

  function update(fn) {
    const next = fn(messagesRef.current);
    messagesRef.current = next;
    setMessages(next);
    saveConversation(next);
  }
  const push = (...ms) => update((list) => [...list, ...ms]);
  const replace = (id, m) => update((list) => list.map((x) => (x.id === id ? m : x)));
  const remove = (id) => update((list) => list.filter((x) => x.id !== id));

  async function load() {
    setLoadError('');
    // The title, description and bot profile are decoration: the chat works without them.
    get('/setting/get_setting_of_site').then(setSite, () => {});
    get('/my_bot/get_bot_profile').then(setProfile, () => {});
    try {
      const [d, c, a] = await Promise.all([
        get('/my_bot/get_my_bot_default_messages'), get('/my_bot/get_my_bot_commands'),
        get('/my_bot/get_my_bot_user_own_apis'),
      ]);
      setCommands(c || []);
      setApis(a || []);
      setDefaults(d || []);
      if (!messagesRef.current.length) push(...greetingsFrom(d || []));
    } catch (err) {
      setLoadError(err.message);
    }
    setListed(true);
  }
  useEffect(() => { load(); }, []);
  useEffect(() => {
    if (!listed) return;
    const waiting = early.current;
    early.current = [];
    waiting.forEach(([text, raw, typed]) => answer(text, raw, typed));
  }, [listed]);

  useEffect(() => {
    if (!site) return;
    if (site.title) document.title = site.title;
    document.querySelector('meta[name="description"]')?.setAttribute('content', site.desc || '');
  }, [site]);

  // The newest message stays in view, also when its pictures arrive later, unless the reader
  // has scrolled up to read older ones.
  const atBottom = useRef(true);
  const toBottom = () => {
    const list = listRef.current;
    if (list && atBottom.current) list.scrollTop = list.scrollHeight;
  };
  useLayoutEffect(() => {
    atBottom.current = true;
    toBottom();
  }, [messages.length]);
  const onScroll = (e) => {
    const list = e.currentTarget;
    atBottom.current = list.scrollHeight - list.scrollTop - list.clientHeight < 40;
  };

  async function runApi(api, params, content, typed) {
    // The running reply holds its place, with what a reload needs to offer sending it again.
    const pending = {
      id: newId(), who: 'bot', kind: 'notice', text: api.starting_execution || WAITING, pending: true,
      apiId: api.id, params, content,
    };
    push(pending);
    setBusy((n) => n + 1);
    try {
      const { envelope } = await send(`${USER_API}/my_bot/get_my_bot_user_own_api_response`, {
        method: 'POST', body: { id: api.id, ...params, content },
      });
      const answer = envelope.code === 200
        ? { id: newId(), who: 'bot', kind: 'reply', reply: envelope.data || {} }
        : { id: newId(), who: 'bot', kind: 'error', html: envelope.msg || `错误码 ${envelope.code}` };
      replace(pending.id, answer);
    } catch (err) {
      remove(pending.id);
      // The typed text comes back into the box, unless something new was typed meanwhile.
      push({ id: newId(), who: 'system', kind: 'alert', text: typed ? `${err.message}（输入的内容已放回输入框）` : err.message });
      if (typed) setInput((now) => (now ? now : typed));
    } finally {
      setBusy((n) => n - 1);
    }
  }

  function say(raw, typed) {
    const text = raw.trim();
    if (!text) return;
    push({ id: newId(), who: 'user', kind: 'text', text });
    if (listed) answer(text, raw, typed);
    else early.current.push([text, raw, typed]);
  }

  function answer(text, raw, typed) {
    const found = findAnswer(text, commands, apis);
    report(found, text);
    if (found.type === 'command') {
      const c = found.command;
      push({ id: newId(), who: 'bot', kind: 'html', html: c.content, video: c.video_url, buttons: c.buttons || [] });
    } else if (found.type === 'form') {
      push({ id: newId(), who: 'bot', kind: 'form', apiId: found.api.id, content: text });
    } else if (found.type === 'api') {
      runApi(found.api, {}, text, typed ? raw : '');
    } else {
      push({ id: newId(), who: 'bot', kind: 'text', text: NO_MATCH(text) });
    }
  }

  function submitBox() {
    const typed = input;
    if (!typed.trim()) return;
    setInput('');
    setTip('');
    say(typed, true);
  }

  function onAction(button) {
    if (isFill(button)) {
      setInput(button.fill_content || '');
      setTip(button.fill_tip || '');
      const box = boxRef.current;
      if (box) {
        box.focus();
        requestAnimationFrame(() => box.setSelectionRange(box.value.length, box.value.length));
      }
    } else if (button.business === 'sendCommand') {
      say(button.command_content || button.name, false);
    }
  }

  function onForm(api, params, m) {
    runApi(api, params, m.content || api.command, '');
  }

  function resend(m) {
    const api = apis.find((a) => a.id === m.apiId);
    if (!api) {
      replace(m.id, { id: m.id, who: 'bot', kind: 'text', text: '此接口已不可用。' });
      return;
    }
    remove(m.id);
    runApi(api, m.params || {}, m.content || api.command, '');
  }

  function clearConversation() {
    if (!window.confirm(CLEAR_QUESTION)) return;
    update(() => (defaults ? greetingsFrom(defaults) : []));
    setInput('');
    setTip('');
    boxRef.current?.focus();
  }

  function onKeyDown(e) {
    if (e.key === 'Enter' && !e.shiftKey && !e.isComposing && e.keyCode !== 229) {
      e.preventDefault();
      submitBox();
    }
  }

  const title = (site && site.title) || '网页机器人';
  useEmbedding(messages, title);
  const logo = site && site.is_show_logo && safeUrl(mediaUrl(site.logo_src, site.logo_src_type));
  const shortcuts = commands.slice(0, 12);
  return (
    <main class="chat">
      <header class="top">
        {logo ? <img class="logo" src={logo} alt="" /> : null}
        <div class="titles">
          <h1 data-test="site-title">{title}</h1>
          {site && site.desc && <p class="desc" data-test="site-desc">{site.desc}</p>}
        </div>
        <button class="btn btn-text" type="button" onClick={clearConversation}>清空对话</button>
      </header>
      {loadError && (
        <div class="notice notice-error banner" role="alert">
          加载失败：{loadError}
          <button class="btn btn-text" type="button" onClick={load}>重试</button>
        </div>
      )}
      <ol class="messages" ref={listRef} aria-live="polite" aria-label="对话" onScroll={onScroll}
        onLoadCapture={toBottom} onLoadedMetadataCapture={toBottom}>
        {messages.map((m) => (
          <Message key={m.id} m={m} profile={profile} apis={apis} onAction={onAction} onForm={onForm}
            onResend={resend} />
        ))}
      </ol>
      <form class="composer" onSubmit={(e) => { e.preventDefault(); submitBox(); }}>
        {shortcuts.length > 0 && (
          <div class="shortcuts" aria-label="常用指令">
            {shortcuts.map((c) => (
              <button key={c.id} type="button" class="chip" onClick={() => say(c.command, false)}>{c.command}</button>
            ))}
          </div>
        )}
        {tip && <div class="tip" role="status">{tip}</div>}
        <div class="row">
          <label class="sr-only" for="box">消息</label>
          <textarea id="box" ref={boxRef} rows={1} value={input} placeholder={tip || '输入消息，Enter 发送'}
            onInput={(e) => setInput(e.currentTarget.value)} onKeyDown={onKeyDown} />
          <button class="btn btn-primary send" type="submit" disabled={!input.trim()}>
            {busy > 0 && <span class="spinner" aria-hidden="true" />} 发送
          </button>
        </div>
      </form>
    </main>
  );
}

render(<App />, document.getElementById('app'));
