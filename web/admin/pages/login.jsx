import { useState } from 'preact/hooks';
import { call, keepToken, sessionExpired } from '../session.js';
import { Field, Notice, useRunner } from '../ui.jsx';

// Sign-in; a wrong password answers with the account's password hint, shown as sent. Only a
// session the server really ended is called expired.
export function Login({ back, onSignedIn }) {
  const [values, set] = useState({ account: '', password: '' });
  const [expired] = useState(sessionExpired);
  const runner = useRunner({ inline: true });
  async function submit(e) {
    e.preventDefault();
    const ok = await runner.run(async () => {
      const envelope = await call('POST', '/admin/login_by_account', { body: values });
      if (envelope.code !== 200) throw new Error(envelope.msg || `错误码 ${envelope.code}`);
      keepToken(envelope.data.access_token, envelope.data.expires_in);
      return envelope;
    }, { quiet: true });
    if (ok) onSignedIn(back);
  }
  return (
    <main class="login">
      <form class="card form" onSubmit={submit} aria-label="登录">
        <h1>管理后台</h1>
        {expired ? <p class="hint" data-test="login-reason">登录已失效，请重新登录，登录后回到刚才的页面。</p>
          : <p class="hint" data-test="login-reason">请使用管理员账户登录。</p>}
        <Notice runner={runner} />
        <Field label="账户" name="account" values={values} set={set} autoComplete="username" focus />
        <Field label="密码" name="password" type="password" values={values} set={set} autoComplete="current-password" />
        <button class="btn btn-primary submit" type="submit" disabled={runner.busy}>
          {runner.busy && <span class="spinner" />} 登录
        </button>
      </form>
    </main>
  );
}
