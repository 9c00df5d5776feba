// The administrator's own profile (with avatar upload), account and password.
import { useEffect, useRef, useState } from 'preact/hooks';
import { ApiError, dataOf } from '../../shared/api.js';
import { Avatar } from '../../shared/avatar.jsx';
import { pictureProblem } from '../picture-check.js';
import { emailProblem, problemsOf } from '../checks.js';
import { call, read, write } from '../session.js';
import { Field, Notice, int, useChecks, useForm, useRunner } from '../ui.jsx';
import { track } from '../unsaved.js';

const PASSWORD_LIMIT = 72;
const bytes = (text) => new TextEncoder().encode(text).length;

async function upload(file) {
  const form = new FormData();
  form.append('business', 'avatar');
  form.append('image', file, file.name);
  return dataOf(await call('POST', '/image_upload', { body: form })).id;
}

function ProfileForm({ info, onSaved }) {
  const profile = info.profile || {};
  const form = useForm({ nickname: profile.nickname || '', biography: profile.biography || '' });
  const { values, set } = form;
  const [file, setFile] = useState(null);
  const [preview, setPreview] = useState('');
  // The chosen file's state: '' (none or a picture), 'checking', or the message beside the field.
  const [fileState, setFileState] = useState('');
  const fileRef = useRef(null);
  const runner = useRunner({ inline: true });
  // A picture chosen but not yet saved is a change, as typed text is.
  const pending = useRef(null);
  pending.current = file;
  useEffect(() => track(() => !!pending.current), []);
  useEffect(() => () => preview && URL.revokeObjectURL(preview), [preview]);
  async function choose(e) {
    const input = e.currentTarget;
    const chosen = input.files[0] || null;
    setFile(null);
    setPreview('');
    setFileState(chosen ? 'checking' : '');
    if (!chosen) return;
    const problem = await pictureProblem(chosen);
    if (input.files[0] !== chosen) return;
    setFileState(problem);
    if (problem) return;
    setFile(chosen);
    setPreview(URL.createObjectURL(chosen));
  }
  const fileError = fileState && fileState !== 'checking' ? fileState : '';
  async function save(e) {
    e.preventDefault();
    if (fileError) {
      fileRef.current?.focus();
      return;
    }
    const ok = await runner.run(async () => {
      // First the image, then the profile with the media id the upload gave.
      const mediaId = file ? await upload(file) : 0;
      return write('PUT', '/admin/update_profile', { media_id: mediaId, ...values });
    });
    if (ok) {
      form.saved();
      setFile(null);
      setPreview('');
      if (fileRef.current) fileRef.current.value = '';
      onSaved();
    }
  }
  const avatar = preview || profile.avatar_url;
  return (
    <form class="card form" onSubmit={save} noValidate aria-label="个人资料">
      <h2>个人资料</h2>
      <div class="avatar-row">
        <span data-test="profile-avatar">
          <Avatar class="avatar-big" url={avatar} name={values.nickname || '管'} alt="头像" />
        </span>
        <label class={`field${fileError ? ' invalid' : ''}`}>
          <span>更换头像（JPEG、PNG、GIF）</span>
          <input ref={fileRef} type="file" accept="image/jpeg,image/png,image/gif" onChange={choose}
            aria-label="选择头像图片" aria-invalid={fileError ? 'true' : undefined}
            aria-describedby={fileError ? 'avatar-error' : undefined} />
          {fileError && <span id="avatar-error" class="field-error" role="alert" data-test="avatar-error">{fileError}</span>}
        </label>
      </div>
      <div class="grid">
        <Field label="昵称" name="nickname" values={values} set={set} />
        <Field label="个人简介" name="biography" values={values} set={set} />
      </div>
      <Notice runner={runner} />
      <div class="actions"><button class="btn btn-primary" type="submit" disabled={runner.busy || fileState === 'checking'}>保存资料</button></div>
    </form>
  );
}

const checkAccount = (values) => problemsOf(values, { email: emailProblem });

function AccountForm({ info, onSaved }) {
  const form = useForm({
    account: info.account || '', email: info.email || '', phone_number: info.phone_number || '',
    balance: String(info.balance ?? 0),
  });
  const { values, set } = form;
  const runner = useRunner({ inline: true });
  const checks = useChecks(checkAccount, values);
  async function save(e) {
    e.preventDefault();
    if (!checks.pass()) return;
    const ok = await runner.run(() => write('PUT', '/admin/update_account', { ...values, balance: int(values.balance) }));
    if (ok) {
      form.saved();
      onSaved();
    }
  }
  const f = { values, set };
  return (
    <form class="card form" onSubmit={save} noValidate ref={checks.formRef} aria-label="账户">
      <h2>账户</h2>
      <div class="grid">
        <Field label="账户（登录名）" name="account" autoComplete="username" {...f} />
        <Field label="邮箱" name="email" type="email" autoComplete="email" {...f} error={checks.problems.email} />
        <Field label="手机号" name="phone_number" type="tel" autoComplete="tel" {...f} />
        <Field label="余额" name="balance" type="number" {...f} />
      </div>
      <Notice runner={runner} />
      <div class="actions"><button class="btn btn-primary" type="submit" disabled={runner.busy}>保存账户</button></div>
    </form>
  );
}

function PasswordForm({ info }) {
  const blank = { old_password: '', new_password: '', confirm_new_password: '' };
  const form = useForm(blank);
  const { values, set } = form;
  const runner = useRunner({ inline: true });
  const used = bytes(values.new_password);
  async function save(e) {
    e.preventDefault();
    const ok = await runner.run(async () => {
      if (used > PASSWORD_LIMIT) {
        throw new ApiError('local', `新密码有 ${used} 字节，超过了 ${PASSWORD_LIMIT} 字节的上限，请缩短。`);
      }
      return write('PUT', '/admin/update_password', values);
    });
    if (ok) form.saved(blank);
  }
  const f = { values, set };
  return (
    <form class="card form" onSubmit={save} noValidate aria-label="修改密码">
      <h2>修改密码</h2>
      <p class="hint">
        密码以 bcrypt 保存，最长 {PASSWORD_LIMIT} 字节：英文字母、数字和符号各占 1 字节，一个汉字占 3 字节。
        更长的密码无法保存。修改后当前登录仍然有效。
      </p>
      {/* The account name lets a password manager file the new password under it. */}
      <input class="sr-only" type="text" name="username" autoComplete="username" value={info.account || ''}
        readOnly tabIndex={-1} aria-hidden="true" />
      <div class="grid">
        <Field label="旧密码" name="old_password" type="password" autoComplete="current-password" {...f} />
        <span />
        <Field label="新密码" name="new_password" type="password" autoComplete="new-password" {...f}
          hint={`已用 ${used} / ${PASSWORD_LIMIT} 字节`} />
        <Field label="确认新密码" name="confirm_new_password" type="password" autoComplete="new-password" {...f} />
      </div>
      {used > PASSWORD_LIMIT && <p class="field-error" role="alert">新密码超过 {PASSWORD_LIMIT} 字节。</p>}
      <Notice runner={runner} />
      <div class="actions"><button class="btn btn-primary" type="submit" disabled={runner.busy}>修改密码</button></div>
    </form>
  );
}

export function Profile({ onInfo }) {
  const [info, setInfo] = useState(null);
  const runner = useRunner({ inline: true });
  // Each card saves on its own; the reload after it refreshes only the cards without changes.
  async function load() {
    await runner.run(async () => {
      const data = await read('/admin/info');
      setInfo(data.info);
      onInfo(data.info);
    }, { quiet: true });
  }
  useEffect(() => { load(); }, []);
  return (
    <section class="page">
      <header class="page-head"><h1>个人资料</h1></header>
      <Notice runner={runner} />
      {!info && !runner.text && <p class="hint"><span class="spinner" /> 正在加载…</p>}
      {info && (
        <div>
          <ProfileForm info={info} onSaved={load} />
          <AccountForm info={info} onSaved={load} />
          <PasswordForm info={info} />
        </div>
      )}
    </section>
  );
}

