// The buttons of a default message, a command or a custom API: list, add, edit, delete.
import { useState } from 'preact/hooks';
import { Buttons } from '../shared/reply.jsx';
import { linkProblem, problemsOf } from './checks.js';
import { deleteRow, write } from './session.js';
import { Field, Notice, confirmDelete, int, mayDiscard, useChecks, useForm, useRunner } from './ui.jsx';

export const BUSINESS = [
  ['sendCommand', '发送指令（sendCommand）'],
  ['openUrl', '打开链接（openUrl）'],
  ['fillContent', '填充输入框（fillContent）'],
];
const STYLES = ['primary', 'success', 'warning', 'danger', 'info', 'default'].map((s) => [s, s]);

function blank(ownerKey, ownerId) {
  return {
    [ownerKey]: ownerId, name: '', business: 'sendCommand', command_content: '', fill_content: '',
    fill_tip: '', url: '', button_style_type: 'primary', button_is_plain: false,
    button_is_round: false, weight: '0', status: true,
  };
}

function fromRow(row) {
  return { ...row, weight: String(row.weight ?? 0), status: row.status === 1 };
}

function body(values, editing) {
  const b = {
    name: values.name, business: values.business, command_content: values.command_content,
    fill_content: values.fill_content, fill_tip: values.fill_tip, url: values.url,
    button_style_type: values.button_style_type, button_is_plain: !!values.button_is_plain,
    button_is_round: !!values.button_is_round, weight: int(values.weight),
  };
  return editing ? { id: values.id, ...b, status: values.status ? 1 : 0 } : b;
}

// Only a button that opens a link has one to check.
const check = (values) => (values.business === 'openUrl' ? problemsOf(values, { url: linkProblem }) : {});

function ButtonForm({ form, ownerKey, paths, onSaved, onCancel }) {
  const { values, set } = form;
  const runner = useRunner({ inline: true });
  const checks = useChecks(check, values);
  const editing = !!values.id;
  const f = { values, set };
  async function save(e) {
    e.preventDefault();
    if (!checks.pass()) return;
    const ok = await runner.run(() => write(editing ? 'PUT' : 'POST', editing ? paths.update : paths.add,
      { [ownerKey]: int(values[ownerKey]), ...body(values, editing) }));
    if (ok) {
      form.saved();
      onSaved();
    }
  }
  return (
    <form class="subform" onSubmit={save} noValidate ref={checks.formRef}
      aria-label={editing ? `编辑按钮：${form.title}` : '添加按钮'}>
      <h3>{editing ? `编辑按钮：${form.title}` : '添加按钮'}</h3>
      <div class="grid">
        <Field label="按钮名称" name="name" {...f} />
        <Field label="业务类型" name="business" type="select" options={BUSINESS} {...f} />
        {values.business === 'sendCommand' && <Field label="发送的指令" name="command_content" {...f} />}
        {values.business === 'openUrl' && (
          <Field label="目标链接" name="url" type="url" {...f} error={checks.problems.url}
            hint="http:// 或 https:// 开头的地址，或以 / 开头的本站路径；在新标签页打开" />
        )}
        {values.business === 'fillContent' && <Field label="填充内容" name="fill_content" {...f} />}
        {values.business === 'fillContent' && <Field label="填充提示" name="fill_tip" {...f} />}
        <Field label="按钮风格" name="button_style_type" type="select" options={STYLES} {...f} />
        <Field label="权重（大的在前）" name="weight" type="number" {...f} />
        <Field label="朴素样式" name="button_is_plain" type="checkbox" {...f} />
        <Field label="圆角" name="button_is_round" type="checkbox" {...f} />
        {editing && <Field label="启用" name="status" type="checkbox" {...f} />}
      </div>
      <Notice runner={runner} />
      <div class="actions">
        <button class="btn btn-primary" type="submit" disabled={runner.busy}>{editing ? '保存按钮' : '添加按钮'}</button>
        <button class="btn btn-default is-plain" type="button" onClick={onCancel}>取消</button>
      </div>
    </form>
  );
}

// The one button form open in an editor; its values live here, so that a redraw of the list
// around it keeps them.
function useOpenForm() {
  const [initial, setInitial] = useState(null);
  const form = useForm(initial);
  return {
    ...form,
    shown: initial !== null,
    title: initial && initial.name,
    // Opens a form with `values`, asking first when the one open holds changes.
    open(values) {
      if (initial !== null && !mayDiscard(form)) return;
      setInitial(values);
      form.saved(values);
    },
    close(ask = true) {
      if (ask && !mayDiscard(form)) return;
      form.saved(null);
      setInitial(null);
    },
  };
}

// paths: {add, update, remove}; ownerKey names the owner's id field of the button records.
// onChanged() reloads the owner; the messages of this editor's own actions are its own.
export function ButtonEditor({ buttons, ownerKey, ownerId, paths, onChanged }) {
  const form = useOpenForm();
  const runner = useRunner();
  async function remove(b) {
    if (!confirmDelete(`按钮“${b.name}”`)) return;
    const ok = await runner.run(() => deleteRow(paths.remove, b.id));
    if (ok) onChanged();
  }
  return (
    <div class="button-editor">
      {buttons && buttons.length > 0 ? (
        <table class="table compact stack">
          <thead><tr><th>按钮</th><th>业务</th><th>内容</th><th>权重</th><th>状态</th><th><span class="sr-only">操作</span></th></tr></thead>
          <tbody>
            {buttons.map((b) => (
              <tr key={b.id}>
                <td data-label="按钮"><Buttons buttons={[b]} disabled /></td>
                <td data-label="业务">{b.business}</td>
                <td data-label="内容" class="clip">{b.command_content || b.url || b.fill_content}</td>
                <td data-label="权重">{b.weight}</td>
                <td data-label="状态">{b.status === 1 ? '启用' : '停用'}</td>
                <td class="row-actions">
                  <button class="btn btn-text" type="button" onClick={() => form.open(fromRow(b))}
                    aria-label={`编辑按钮“${b.name}”`}>编辑</button>
                  <button class="btn btn-text danger" type="button" onClick={() => remove(b)}
                    aria-label={`删除按钮“${b.name}”`}>删除</button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : <p class="hint">还没有按钮。</p>}
      {form.shown ? (
        <ButtonForm form={form} ownerKey={ownerKey} paths={paths}
          onCancel={() => form.close()} onSaved={() => { form.close(false); onChanged(); }} />
      ) : (
        <button class="btn btn-default is-plain" type="button" onClick={() => form.open(blank(ownerKey, ownerId))}>+ 添加按钮</button>
      )}
    </div>
  );
}
