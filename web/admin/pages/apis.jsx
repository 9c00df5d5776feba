// The custom APIs: a list (newest first, as the server gives it) and the editor of one API
// with its buttons, six parameter slots and their preset options, a preview of its reply from
// a sample answer, and a live call of the remote.
import { useEffect, useState } from 'preact/hooks';
import { LongText } from '../../shared/long-text.jsx';
import { Html, Reply } from '../../shared/reply.jsx';
import { ButtonEditor } from '../buttons.jsx';
import { mediaProblem, problemsOf, webProblem } from '../checks.js';
import { deleteRow, read, write } from '../session.js';
import { Field, Notice, confirmDelete, int, useChecks, useForm, useRunner } from '../ui.jsx';

const LIST = '/my_bot/get_my_bot_user_own_apis';
const RULES = [
  ['ExactMatch', '精确匹配（ExactMatch）'],
  ['ExactMatchWithParam', '精确匹配并填写参数（ExactMatchWithParam）'],
  ['SubstringMatching', '包含即触发（SubstringMatching）'],
];
const ORDINALS = ['first', 'second', 'third', 'fourth', 'fifth', 'sixth'];
const KEY_VALUES = ORDINALS.map((o) => `${o}_key_value`);
const TEXT_FIELDS = ['command', 'matching_rule', 'url', 'desc', 'submit_button_text', 'methods',
  'json_response', 'starting_execution', 'authorization_name', 'token', 'content', 'image_url',
  'video_url', 'audio_url', 'images', 'data', ...KEY_VALUES];

export async function loadApis() {
  return (await read(LIST)) || [];
}

function blankApi() {
  const values = Object.fromEntries(TEXT_FIELDS.map((k) => [k, '']));
  return { ...values, matching_rule: 'ExactMatch', methods: 'GET', require_price: false, price: '0' };
}

function apiBody(values, id) {
  const body = Object.fromEntries(TEXT_FIELDS.map((k) => [k, values[k] ?? '']));
  body.require_price = !!values.require_price;
  body.price = int(values.price);
  if (id) Object.assign(body, { id, status: values.status ? 1 : 0 });
  return body;
}

export function ApiList() {
  const [apis, setApis] = useState(null);
  const runner = useRunner();
  async function load() {
    await runner.run(async () => { setApis(await loadApis()); }, { quiet: true });
  }
  useEffect(() => { load(); }, []);
  async function remove(api) {
    if (!confirmDelete(`自定义接口“${api.command}”`)) return;
    const ok = await runner.run(() => deleteRow('/my_bot/delete_my_bot_user_own_api', api.id));
    if (ok) load();
  }
  return (
    <section class="page">
      <header class="page-head">
        <div>
          <h1>自定义接口</h1>
          <p class="hint">用户的消息触发接口后，服务器调用远程 JSON 接口，用回答填充回复模板。</p>
        </div>
        <div class="head-actions">
          <a class="btn btn-default is-plain" href="#/apis/health">接口健康</a>
          <a class="btn btn-primary" href="#/apis/new">添加接口</a>
        </div>
      </header>
      {apis === null && <p class="hint"><span class="spinner" /> 正在加载…</p>}
      {apis && apis.length === 0 && <p class="card hint">还没有自定义接口。</p>}
      {apis && apis.length > 0 && (
        <table class="table card stack">
          <thead><tr><th>ID</th><th>触发指令</th><th>匹配规则</th><th>接口地址</th><th>状态</th><th><span class="sr-only">操作</span></th></tr></thead>
          <tbody>
            {apis.map((a) => (
              <tr key={a.id} data-id={a.id}>
                <td data-label="ID">{a.id}</td>
                <td data-label="触发指令"><a href={`#/apis/${a.id}`}>{a.command}</a></td>
                <td data-label="匹配规则">{a.matching_rule}</td>
                <td data-label="接口地址" class="clip" title={a.url}>{a.url}</td>
                <td data-label="状态">{a.status === 1 ? '启用' : '停用'}{a.require_price ? ' · 付费' : ''}</td>
                <td class="row-actions">
                  <a class="btn btn-text" href={`#/apis/${a.id}`} aria-label={`编辑接口“${a.command}”`}>编辑</a>
                  <button class="btn btn-text danger" type="button" onClick={() => remove(a)}
                    aria-label={`删除接口“${a.command}”`}>删除</button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

function formOf(api) {
  if (!api) return blankApi();
  const values = Object.fromEntries(TEXT_FIELDS.map((k) => [k, api[k] ?? '']));
  return { ...values, require_price: !!api.require_price, price: String(api.price ?? 0), status: api.status === 1 };
}

const checkApi = (values) => problemsOf(values, {
  url: webProblem, image_url: mediaProblem, video_url: mediaProblem, audio_url: mediaProblem,
});

function ApiForm({ api, onSaved }) {
  const form = useForm(formOf(api));
  const { values } = form;
  const runner = useRunner({ inline: true });
  const checks = useChecks(checkApi, values);
  const f = { values, set: form.set };
  const bad = checks.problems;
  async function save(e) {
    e.preventDefault();
    if (!checks.pass()) return;
    const ok = await runner.run(() => write(api ? 'PUT' : 'POST',
      api ? '/my_bot/update_my_bot_user_own_api' : '/my_bot/add_my_bot_user_own_api', apiBody(values, api && api.id)));
    if (ok) {
      form.saved();
      onSaved(ok);
    }
  }
  return (
    <form class="card form" onSubmit={save} noValidate ref={checks.formRef} aria-label="接口设置">
      <h2>{api ? '接口设置' : '添加接口'}</h2>
      <fieldset>
        <legend>触发与调用</legend>
        <div class="grid">
          <Field label="触发指令" name="command" {...f} />
          <Field label="匹配规则" name="matching_rule" type="select" options={RULES} {...f} />
          <Field label="接口地址" name="url" type="url" wide {...f} error={bad.url}
            hint="http:// 或 https:// 开头；参数按匹配规则拼接到地址后面；调用总是 GET。" />
          <Field label="请求方式" name="methods" {...f} />
          <Field label="鉴权请求头名称" name="authorization_name" {...f} />
          <Field label="鉴权令牌" name="token" type="password" autoComplete="off" {...f}
            hint="请求头名称和令牌都填写时才发送。" />
          <Field label="接口描述" name="desc" {...f} />
          <Field label="提交按钮文字" name="submit_button_text" {...f} />
          <Field label="执行中的提示（留空不提示）" name="starting_execution" wide {...f} />
          <Field label="需要付费" name="require_price" type="checkbox" {...f} />
          {values.require_price && <Field label="价格" name="price" type="number" {...f} />}
          {api && <Field label="启用" name="status" type="checkbox" {...f} />}
        </div>
      </fieldset>
      <fieldset>
        <legend>回复模板</legend>
        <p class="hint">{'占位符写成 {{.data.title}}（缺少时报错）或 {{?.data.title}}（可缺少）；列表用下标，如 {{.list.0.url}}。对象列表的键值模板中用 Zelvar 代表元素下标。'}</p>
        <div class="grid">
          <Field label="文本内容" name="content" type="textarea" wide {...f} />
          <Field label="图片地址" name="image_url" {...f} error={bad.image_url} />
          <Field label="图片列表" name="images" {...f} hint="{{.data.images}}" />
          <Field label="视频地址" name="video_url" {...f} error={bad.video_url} />
          <Field label="音频地址" name="audio_url" {...f} error={bad.audio_url} />
          <Field label="对象列表" name="data" {...f} hint="{{.data.list}}" />
          {KEY_VALUES.map((k, i) => (
            <Field key={k} label={`第${'一二三四五六'[i]}个键值`} name={k} {...f}
              hint={i === 0 ? '{{.data.list.Zelvar.title}}' : undefined} />
          ))}
          <Field label="响应示例（预览默认使用）" name="json_response" type="textarea" rows={3} wide {...f} />
        </div>
      </fieldset>
      <Notice runner={runner} />
      <div class="actions">
        <button class="btn btn-primary" type="submit" disabled={runner.busy}>{api ? '保存接口' : '添加接口'}</button>
        <a class="btn btn-default is-plain" href="#/apis">返回列表</a>
      </div>
    </form>
  );
}

function slotValues(items) {
  const values = {};
  ORDINALS.forEach((o, i) => {
    const item = items.find((s) => s.param_index === i + 1) || {};
    values[`${o}_param_name`] = item.param_name || '';
    values[`${o}_param_placeholder`] = item.placeholder || '';
    values[`${o}_param_default_value`] = item.default_value || '';
    values[`${o}_param_type`] = String(item.type || 1);
  });
  return values;
}

function Slots({ api, onChanged }) {
  const items = [...(api.form_items || [])].sort((a, b) => a.param_index - b.param_index);
  const form = useForm(slotValues(items));
  const { values, set } = form;
  const runner = useRunner({ inline: true });
  async function save(e) {
    e.preventDefault();
    const body = { my_bot_user_own_api_id: api.id };
    for (const [k, v] of Object.entries(values)) body[k] = k.endsWith('_type') ? int(v) : v;
    const ok = await runner.run(() => write('PUT', '/my_bot/update_my_bot_user_own_api_form_item', body));
    if (ok) {
      form.saved();
      onChanged();
    }
  }
  const PARTS = { name: '参数名', placeholder: '输入提示', default_value: '默认值' };
  return (
    <form class="card form" onSubmit={save} noValidate aria-label="参数">
      <h2>参数（六个）</h2>
      <p class="hint">参数名即拼接到接口地址的查询键；参数名须从第一个起连续填写，中间留空的之后都会被清空。聊天页面按这里的提示和默认值生成表单。</p>
      <table class="table slots stack">
        <thead><tr><th>#</th><th>参数名</th><th>输入提示</th><th>默认值</th><th>输入方式</th></tr></thead>
        <tbody>
          {ORDINALS.map((o, i) => (
            <tr key={o}>
              <td class="slot-number" data-label="参数">{i + 1}</td>
              {Object.entries(PARTS).map(([part, label]) => (
                <td key={part} data-label={label}>
                  <input class="input" aria-label={`参数${i + 1}的${label}`}
                    value={values[`${o}_param_${part}`]}
                    onInput={(e) => set({ ...values, [`${o}_param_${part}`]: e.currentTarget.value })} />
                </td>
              ))}
              <td data-label="输入方式">
                <select class="input" aria-label={`参数${i + 1}的输入方式`} value={values[`${o}_param_type`]}
                  onChange={(e) => set({ ...values, [`${o}_param_type`]: e.currentTarget.value })}>
                  <option value="1">输入框</option>
                  <option value="2">选择框</option>
                </select>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
      <Notice runner={runner} />
      <div class="actions">
        <button class="btn btn-primary" type="submit" disabled={runner.busy}>保存参数</button>
      </div>
      {items.length > 0 && <Options items={items} onChanged={onChanged} />}
    </form>
  );
}

function OptionRow({ option, onChanged }) {
  const form = useForm({ label: option.label, value: option.value, weight: String(option.weight), status: option.status === 1 });
  const { values, set } = form;
  const runner = useRunner({ inline: true });
  async function save() {
    const ok = await runner.run(() => write('PUT', '/my_bot/update_my_bot_user_own_api_form_item_option', {
      my_bot_user_own_api_form_item_option_id: option.id, label: values.label, value: values.value,
      weight: int(values.weight), status: values.status ? 1 : 0,
    }));
    if (ok) {
      form.saved();
      onChanged();
    }
  }
  async function remove() {
    if (!confirmDelete(`预选项“${option.label}”`)) return;
    const ok = await runner.run(() => deleteRow('/my_bot/delete_my_bot_user_own_api_form_item_option', option.id));
    if (ok) {
      form.saved();
      onChanged();
    }
  }
  const input = (k, label, type = 'text') => (
    <input class="input" type={type} aria-label={label} value={values[k]}
      onInput={(e) => set({ ...values, [k]: e.currentTarget.value })} />
  );
  return (
    <li class="option">
      {input('label', '选项名')}{input('value', '选项值')}{input('weight', '权重', 'number')}
      <label class="check"><input type="checkbox" checked={values.status} onChange={(e) => set({ ...values, status: e.currentTarget.checked })} /> 启用</label>
      <button class="btn btn-text" type="button" onClick={save} disabled={runner.busy}
        aria-label={`保存预选项“${option.label}”`}>保存</button>
      <button class="btn btn-text danger" type="button" onClick={remove} disabled={runner.busy}
        aria-label={`删除预选项“${option.label}”`}>删除</button>
      {runner.kind === 'error' && <span class="field-error" role="alert">{runner.text}</span>}
    </li>
  );
}

function AddOption({ item, onChanged }) {
  const form = useForm({ label: '', value: '' });
  const { values, set } = form;
  const runner = useRunner({ inline: true });
  async function add() {
    const ok = await runner.run(() => write('POST', '/my_bot/add_my_bot_user_own_api_form_item_option', {
      my_bot_user_own_api_form_item_id: item.id, label: values.label, value: values.value,
    }));
    if (ok) {
      form.saved({ label: '', value: '' });
      onChanged();
    }
  }
  return (
    <div class="option add-option">
      <input class="input" aria-label={`参数${item.param_index}的新选项名`} placeholder="选项名" value={values.label}
        onInput={(e) => set({ ...values, label: e.currentTarget.value })} />
      <input class="input" aria-label={`参数${item.param_index}的新选项值`} placeholder="选项值" value={values.value}
        onInput={(e) => set({ ...values, value: e.currentTarget.value })} />
      <button class="btn btn-default is-plain" type="button" onClick={add} disabled={runner.busy}>添加选项</button>
      {runner.kind === 'error' && <span class="field-error" role="alert">{runner.text}</span>}
    </div>
  );
}

function Options({ items, onChanged }) {
  return (
    <div class="options">
      <h3>预选项</h3>
      <p class="hint">有预选项的参数在聊天页面显示为下拉选择。选项名在所有接口中不能重复。</p>
      {items.map((item) => (
        <details key={item.id} class="slot-options" open={(item.options || []).length > 0}>
          <summary>参数{item.param_index}{item.param_name ? `（${item.param_name}）` : ''}：{(item.options || []).length} 个选项</summary>
          <ul class="option-list">
            {(item.options || []).map((o) => <OptionRow key={o.id} option={o} onChanged={onChanged} />)}
          </ul>
          <AddOption item={item} onChanged={onChanged} />
        </details>
      ))}
    </div>
  );
}

function ChatBubble({ children }) {
  return <div class="chat-bubble reply-box" data-test="chat-bubble">{children}</div>;
}

function Preview({ api }) {
  const [sample, setSample] = useState('');
  const [result, setResult] = useState(null);
  const runner = useRunner({ inline: true });
  async function run(e) {
    e.preventDefault();
    setResult(null);
    await runner.run(async () => {
      const envelope = await write('POST', '/my_bot/preview_my_bot_user_own_api', { id: api.id, json_response: sample })
        .catch((err) => { if (err.code === 40000) return { failure: err.message }; throw err; });
      setResult(envelope.failure !== undefined ? { failure: envelope.failure } : { reply: envelope.data });
      return envelope;
    }, { quiet: true });
  }
  return (
    <form class="card form" onSubmit={run} noValidate aria-label="预览">
      <h2>预览</h2>
      <p class="hint">用响应示例填充模板，显示聊天页面会看到的回复。留空则使用接口中保存的响应示例。</p>
      <Field label="粘贴一段远程接口的回答（JSON）" name="sample" type="textarea" rows={5} wide
        values={{ sample }} set={(v) => setSample(v.sample)} />
      <Notice runner={runner} />
      <div class="actions"><button class="btn btn-primary" type="submit" disabled={runner.busy}>预览回复</button></div>
      {result && (
        <ChatBubble>
          {result.reply ? <Reply reply={result.reply} /> : <Html class="html failure" html={result.failure} />}
        </ChatBubble>
      )}
    </form>
  );
}

function LiveTest({ api }) {
  const items = [...(api.form_items || [])].filter((s) => s.param_name).sort((a, b) => a.param_index - b.param_index);
  const [values, set] = useState(() => ({
    content: api.command,
    ...Object.fromEntries(items.map((s) => [`${ORDINALS[s.param_index - 1]}_param`, s.default_value || ''])),
  }));
  const [result, setResult] = useState(null);
  const runner = useRunner({ inline: true });
  async function run(e) {
    e.preventDefault();
    setResult(null);
    const body = { id: api.id, content: values.content };
    for (const o of ORDINALS) body[`${o}_param`] = values[`${o}_param`] || '';
    await runner.run(async () => {
      const envelope = await write('POST', '/my_bot/test_my_bot_user_own_api', body);
      setResult(envelope.data);
      return envelope;
    }, { quiet: true });
  }
  return (
    <form class="card form" onSubmit={run} noValidate aria-label="在线测试">
      <h2>在线测试</h2>
      <p class="hint">由服务器按匹配规则真实调用远程接口，显示状态、耗时、原始回答和填充后的回复。</p>
      <div class="grid">
        {items.map((s) => (
          <Field key={s.id} label={`参数${s.param_index}（${s.param_name}）`} name={`${ORDINALS[s.param_index - 1]}_param`}
            values={values} set={set} />
        ))}
        <Field label="用户消息" name="content" values={values} set={set} wide />
      </div>
      <Notice runner={runner} />
      <div class="actions"><button class="btn btn-primary" type="submit" disabled={runner.busy}>
        {runner.busy && <span class="spinner" />} 调用接口</button></div>
      {result && (
        <div class="test-result" data-test="test-result">
          <dl class="facts">
            <dt>HTTP 状态</dt><dd data-test="test-status">{result.status || '无（未连接）'}</dd>
            <dt>耗时</dt><dd data-test="test-elapsed">{result.elapsed_ms} ms</dd>
          </dl>
          {result.error && <Html class="html failure notice notice-error reply-box" html={result.error} />}
          <h3>原始回答</h3>
          <pre class="answer" data-test="test-answer">{result.answer ? <LongText text={result.answer} /> : '（空）'}</pre>
          {result.reply && (
            <>
              <h3>填充后的回复</h3>
              <ChatBubble><Reply reply={result.reply} /></ChatBubble>
            </>
          )}
        </div>
      )}
    </form>
  );
}

export function ApiEditor({ id, go }) {
  const [api, setApi] = useState(null);
  const runner = useRunner({ inline: true });
  const isNew = id === 'new';

  // Reloads the API in place: the forms below keep what is typed in them.
  async function load() {
    await runner.run(async () => {
      let found = (await loadApis()).find((a) => String(a.id) === String(id));
      // A new API gets its six slots from the listing after the one that created them.
      if (found && !(found.form_items || []).length) found = (await loadApis()).find((a) => String(a.id) === String(id));
      if (!found) throw new Error('找不到此接口');
      setApi(found);
    }, { quiet: true });
  }
  useEffect(() => { if (!isNew) load(); }, [id]);

  if (isNew) {
    return (
      <section class="page">
        <header class="page-head"><h1>添加自定义接口</h1></header>
        <ApiForm onSaved={(envelope) => go(`#/apis/${envelope.data.id}`, { force: true })} />
      </section>
    );
  }
  return (
    <section class="page">
      <header class="page-head">
        <div>
          <h1>自定义接口{api ? `：${api.command}` : ''}</h1>
          <p class="hint"><a href="#/apis">← 返回接口列表</a></p>
        </div>
      </header>
      <Notice runner={runner} />
      {!api && !runner.text && <p class="hint"><span class="spinner" /> 正在加载…</p>}
      {api && (
        <div class="api-editor">
          <ApiForm api={api} onSaved={load} />
          <div class="card">
            <h2>按钮</h2>
            <ButtonEditor buttons={api.buttons} ownerKey="my_bot_user_own_api_id" ownerId={api.id}
              paths={{ add: '/my_bot/add_my_bot_user_own_api_button', update: '/my_bot/update_my_bot_user_own_api_button', remove: '/my_bot/delete_my_bot_user_own_api_button' }}
              onChanged={load} />
          </div>
          <Slots api={api} onChanged={load} />
          <Preview api={api} />
          <LiveTest api={api} />
        </div>
      )}
    </section>
  );
}
