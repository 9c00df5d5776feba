// Default messages and commands: one page shape, two configurations. Rows come in the order
// the server gives; each row carries its buttons.
import { useEffect, useState } from 'preact/hooks';
import { Html } from '../../shared/reply.jsx';
import { ButtonEditor } from '../buttons.jsx';
import { takeDraft } from '../drafts.js';
import { deleteRow, read, write } from '../session.js';
import { Field, Notice, confirmDelete, int, mayDiscard, useForm, useRunner } from '../ui.jsx';

export const MESSAGES = {
  title: '默认消息',
  what: '默认消息',
  intro: '聊天页面打开时机器人依次发出的问候消息（权重大的在前）。内容可以使用 HTML。',
  paths: {
    list: '/my_bot/get_my_bot_default_messages', add: '/my_bot/add_my_bot_default_message',
    update: '/my_bot/update_my_bot_default_message', remove: '/my_bot/delete_my_bot_default_message',
  },
  buttonPaths: {
    add: '/my_bot/add_my_bot_default_message_button', update: '/my_bot/update_my_bot_default_message_button',
    remove: '/my_bot/delete_my_bot_default_message_button',
  },
  ownerKey: 'my_bot_default_message_id',
  fields: [['content', '消息内容（HTML）', 'textarea']],
  heading: (row) => `消息 #${row.id}`,
};

export const COMMANDS = {
  title: '指令',
  what: '指令',
  intro: '用户发送的消息与指令完全相同时，机器人回复对应的内容和按钮。内容可以使用 HTML。',
  paths: {
    list: '/my_bot/get_my_bot_commands', add: '/my_bot/add_my_bot_command',
    update: '/my_bot/update_my_bot_command', remove: '/my_bot/delete_my_bot_command',
  },
  buttonPaths: {
    add: '/my_bot/add_my_bot_command_button', update: '/my_bot/update_my_bot_command_button',
    remove: '/my_bot/delete_my_bot_command_button',
  },
  ownerKey: 'my_bot_command_id',
  fields: [['command', '指令', 'text'], ['content', '回复内容（HTML）', 'textarea']],
  heading: (row) => row.command,
};

function RowForm({ config, initial, onSaved, onCancel }) {
  const form = useForm(initial);
  const { values, set } = form;
  const runner = useRunner({ inline: true });
  const editing = !!initial.id;
  async function save(e) {
    e.preventDefault();
    const body = Object.fromEntries(config.fields.map(([k]) => [k, values[k]]));
    body.weight = int(values.weight);
    if (editing) Object.assign(body, { id: initial.id, status: values.status ? 1 : 0 });
    const ok = await runner.run(() => write(editing ? 'PUT' : 'POST',
      editing ? config.paths.update : config.paths.add, body));
    if (ok) {
      form.saved();
      onSaved();
    }
  }
  const name = editing ? `编辑${config.what}` : `添加${config.what}`;
  return (
    <form class="card form" onSubmit={save} noValidate aria-label={name}>
      <h2>{name}</h2>
      <div class="grid">
        {config.fields.map(([k, label, type], i) => (
          <Field key={k} label={label} name={k} type={type} values={values} set={set} wide={type === 'textarea'}
            focus={i === 0} />
        ))}
        <Field label="权重（大的在前）" name="weight" type="number" values={values} set={set} />
        {editing && <Field label="启用" name="status" type="checkbox" values={values} set={set} />}
      </div>
      <Notice runner={runner} />
      <div class="actions">
        <button class="btn btn-primary" type="submit" disabled={runner.busy}>保存</button>
        <button class="btn btn-default is-plain" type="button" onClick={() => mayDiscard(form) && onCancel()}>取消</button>
      </div>
    </form>
  );
}

const editOf = ({ buttons, ...row }) => ({ ...row, weight: String(row.weight ?? 0), status: row.status === 1 });

// The add form and each row's edit form open and close on their own, so opening one never
// closes another that holds typed text.
export function ContentPage({ config }) {
  const [rows, setRows] = useState(null);
  // Another page may have offered a row to start from: the add form opens with it.
  const [draft, setDraft] = useState(() => takeDraft(config.what));
  const [adding, setAdding] = useState(!!draft);
  const [editing, setEditing] = useState(() => new Set());
  const runner = useRunner();

  async function load() {
    await runner.run(async () => { setRows((await read(config.paths.list)) || []); }, { quiet: true });
  }
  useEffect(() => { load(); }, [config]);

  const edit = (id, open) => setEditing((now) => {
    const next = new Set(now);
    if (open) next.add(id); else next.delete(id);
    return next;
  });

  async function remove(row) {
    if (!confirmDelete(`${config.what}“${config.heading(row)}”`)) return;
    const ok = await runner.run(() => deleteRow(config.paths.remove, row.id));
    if (ok) load();
  }

  const blank = Object.fromEntries([...config.fields.map(([k]) => [k, '']), ['weight', '0']]);
  return (
    <section class="page">
      <header class="page-head">
        <div>
          <h1>{config.title}</h1>
          <p class="hint">{config.intro}</p>
        </div>
        <button class="btn btn-primary" type="button" onClick={() => setAdding(true)} disabled={adding}>添加{config.what}</button>
      </header>
      {adding && (
        <RowForm config={config} initial={draft ? { ...blank, ...draft } : blank}
          onCancel={() => { setAdding(false); setDraft(null); }}
          onSaved={() => { setAdding(false); setDraft(null); load(); }} />
      )}
      {rows === null && <p class="hint"><span class="spinner" /> 正在加载…</p>}
      {rows && rows.length === 0 && <p class="card hint">还没有{config.what}。</p>}
      {rows && rows.map((row) => (
        <article class="card item" key={row.id} data-id={row.id}>
          {editing.has(row.id) ? (
            <RowForm config={config} initial={editOf(row)} onCancel={() => edit(row.id, false)}
              onSaved={() => { edit(row.id, false); load(); }} />
          ) : (
            <>
              <header class="item-head">
                <h2>{config.heading(row)}</h2>
                <span class={`tag ${row.status === 1 ? 'on' : 'off'}`}>{row.status === 1 ? '启用' : '停用'}</span>
                <span class="hint">权重 {row.weight}</span>
                <span class="spacer" />
                <button class="btn btn-text" type="button" onClick={() => edit(row.id, true)}>编辑</button>
                <button class="btn btn-text danger" type="button" onClick={() => remove(row)}>删除</button>
              </header>
              <Html class="html preview-html reply-box" html={row.content} />
            </>
          )}
          <details class="item-buttons">
            <summary>按钮（{(row.buttons || []).length}）</summary>
            <ButtonEditor buttons={row.buttons} ownerKey={config.ownerKey} ownerId={row.id}
              paths={config.buttonPaths} onChanged={load} />
          </details>
        </article>
      ))}
    </section>
  );
}
