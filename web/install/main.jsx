import { render } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { send, dataOf } from '../shared/api.js';
import '../shared/base.css';
import './install.css';

const PROGRESS = '/install/check_install_progress';
const INSTALLED = 205;
const POLL_MS = 1000;
// A step refused for want of the setup token (a client that is not on the server's host).
const NEEDS_TOKEN = 40100;
const TOKEN_FILE = 'storage/app/private/setup-token';

// Field checks worded as the server words them, in the server's field order.
const MYSQL_FIELDS = [
  { key: 'driver', label: '数据库类型', required: '查询凭证不能为空', options: ['mysql'] },
  { key: 'host', label: '主机地址', required: '主机地址不能为空', initial: '127.0.0.1' },
  { key: 'port', label: '端口号', required: '端口号不能为空', initial: '3306', port: true },
  { key: 'database', label: '数据库名', required: '数据库不能为空' },
  { key: 'username', label: '用户名', required: '用户名不能为空' },
  { key: 'password', label: '数据库密码', required: '数据库密码不能为空', secret: true },
  { key: 'charset', label: '编码方式', required: '编码方式不能为空', initial: 'utf8mb4' },
];
const REDIS_FIELDS = [
  { key: 'host', label: '主机地址', required: '主机地址不能为空', initial: '127.0.0.1' },
  { key: 'port', label: '端口号', required: '端口号不能为空', initial: '6379', port: true },
  { key: 'password', label: 'Redis 密码（未设置密码时留空）', secret: true },
];

function initialValues(fields) {
  return Object.fromEntries(fields.map((f) => [f.key, f.initial ?? (f.options ? f.options[0] : '')]));
}

// The first failing field, as the server reports only the first one too.
function firstError(fields, values) {
  for (const f of fields) {
    const v = String(values[f.key] ?? '').trim();
    if (f.port && (!/^\d+$/.test(v) || Number(v) === 0)) return [f.key, f.required];
    if (f.required && !v) return [f.key, f.required];
  }
  return null;
}

function body(fields, values) {
  return Object.fromEntries(fields.map((f) => {
    const v = values[f.key] ?? '';
    return [f.key, f.port ? Number(v) : f.secret ? v : v.trim()];
  }));
}

// Asked for once the server says so; kept in memory only, for the steps that follow.
function TokenField({ value, onInput, missing }) {
  return (
    <div class={`field wide${missing ? ' invalid' : ''}`}>
      <label for="f-setup-token">安装令牌</label>
      <input id="f-setup-token" name="setup_token" value={value} onInput={onInput} type="password"
        autoComplete="off" spellcheck={false} aria-invalid={missing ? 'true' : undefined}
        aria-describedby="setup-token-hint" />
      <span class="hint" id="setup-token-hint">
        从其他主机安装时需要：服务器部署目录下 <code>{TOKEN_FILE}</code> 文件中的内容。
      </span>
      {missing && <span class="field-error" role="alert">请填写安装令牌</span>}
    </div>
  );
}

function StepForm({ title, intro, fields, path, submitText, onDone, setup }) {
  const [values, setValues] = useState(() => initialValues(fields));
  const [invalid, setInvalid] = useState(null);
  const [serverMsg, setServerMsg] = useState('');
  const [busy, setBusy] = useState(false);
  const formRef = useRef(null);

  async function submit(e) {
    e.preventDefault();
    setServerMsg('');
    const token = setup.token.trim();
    const error = firstError(fields, values) || (setup.needed && !token ? ['setup_token'] : null);
    setInvalid(error);
    if (error) {
      formRef.current?.querySelector(`[name="${error[0]}"]`)?.focus();
      return;
    }
    setBusy(true);
    try {
      const headers = token ? { 'X-Setup-Token': token } : {};
      const { envelope } = await send(path, { method: 'POST', body: body(fields, values), headers });
      if (envelope.code === 200) onDone();
      else setServerMsg(envelope.msg || `错误码 ${envelope.code}`);
      if (envelope.code === NEEDS_TOKEN) {
        setup.ask();
        setTimeout(() => formRef.current?.querySelector('[name="setup_token"]')?.focus(), 0);
      }
    } catch (err) {
      setServerMsg(err.message);
    } finally {
      setBusy(false);
    }
  }

  const set = (key) => (e) => setValues({ ...values, [key]: e.currentTarget.value });
  return (
    <form ref={formRef} class="card" onSubmit={submit} noValidate aria-busy={busy}>
      <h2>{title}</h2>
      <p class="hint">{intro}</p>
      {serverMsg && <div class="notice notice-error" role="alert" data-test="server-message">{serverMsg}</div>}
      <div class="grid">
        {fields.map((f) => {
          const bad = invalid && invalid[0] === f.key;
          const id = `f-${f.key}`;
          return (
            <label class={`field${bad ? ' invalid' : ''}${f.key === 'host' || f.secret ? ' wide' : ''}`} for={id} key={f.key}>
              <span>{f.label}</span>
              {f.options ? (
                <select id={id} name={f.key} value={values[f.key]} onChange={set(f.key)}>
                  {f.options.map((o) => <option value={o} key={o}>{o}</option>)}
                </select>
              ) : (
                <input id={id} name={f.key} value={values[f.key]} onInput={set(f.key)}
                  type={f.secret ? 'password' : 'text'} inputMode={f.port ? 'numeric' : undefined}
                  autoComplete={f.secret ? 'new-password' : 'off'} spellcheck={false}
                  aria-invalid={bad ? 'true' : undefined} />
              )}
              {bad && <span class="field-error" role="alert">{invalid[1]}</span>}
            </label>
          );
        })}
        {setup.needed && (
          <TokenField value={setup.token} onInput={(e) => setup.setToken(e.currentTarget.value)}
            missing={invalid && invalid[0] === 'setup_token'} />
        )}
      </div>
      <button class="btn btn-primary submit" type="submit" disabled={busy}>
        {busy && <span class="spinner" aria-hidden="true" />}
        {busy ? '正在连接…' : submitText}
      </button>
    </form>
  );
}

function AdminNotes() {
  return (
    <div class="notes">
      <p>
        管理员账号为 <code>admin</code>。初始密码不会在网页上显示：部署时设置了环境变量
        <code>ZV_ADMIN_PASSWORD</code> 时即为它的值；否则由服务器随机生成，保存在服务器部署目录下的
        <code>storage/app/private/initial-admin-password</code> 文件中（仅文件所有者可读）。
      </p>
      <p>登录后请在“个人资料”中修改密码。</p>
      <div class="buttons">
        <a class="btn btn-primary" href="/backend/">进入管理后台</a>
        <a class="btn btn-default is-plain" href="/">打开聊天页面</a>
      </div>
      <p class="hint">管理后台也可通过配置文件 config.yaml 中 admin.path 设置的地址访问（默认 /admin）。</p>
    </div>
  );
}

const STEPS = ['连接数据库', '连接 Redis', '完成'];

function Steps({ current }) {
  return (
    <ol class="steps" aria-label="安装步骤">
      {STEPS.map((s, i) => (
        <li key={s} class={i < current ? 'done' : i === current ? 'current' : ''}
          aria-current={i === current ? 'step' : undefined}>
          <b>{i + 1}</b> {s}
        </li>
      ))}
    </ol>
  );
}

async function readProgress() {
  const { envelope } = await send(PROGRESS);
  dataOf(envelope);
  return envelope;
}

function App() {
  // stage: loading | mysql | redis | finishing | done | installed | error
  const [stage, setStage] = useState('loading');
  const [message, setMessage] = useState('');
  const [token, setToken] = useState('');
  const [tokenNeeded, setTokenNeeded] = useState(false);
  const setup = { token, setToken, needed: tokenNeeded, ask: () => setTokenNeeded(true) };

  async function check(initial) {
    try {
      const p = await readProgress();
      if (p.code === INSTALLED) {
        setStage(initial ? 'installed' : 'done');
      } else if (initial) {
        setStage(p.data && p.data.database_connect_success ? 'redis' : 'mysql');
      }
      return p.code === INSTALLED;
    } catch (err) {
      if (initial) {
        setMessage(err.message);
        setStage('error');
      }
      return false;
    }
  }

  useEffect(() => { check(true); }, []);

  // After the Redis step the server finishes in the background: poll until it says installed.
  useEffect(() => {
    if (stage !== 'finishing') return undefined;
    let stop = false;
    let timer;
    const tick = async () => {
      if (stop) return;
      if (!(await check(false)) && !stop) timer = setTimeout(tick, POLL_MS);
    };
    tick();
    return () => { stop = true; clearTimeout(timer); };
  }, [stage]);

  const current = { mysql: 0, redis: 1, finishing: 2, done: 3, installed: 3 }[stage] ?? 0;
  return (
    <main class="wizard">
      <header>
        <h1>安装向导</h1>
        <p class="hint">依次连接 MySQL 数据库和 Redis，完成后即可使用，无需重启服务。</p>
      </header>
      {stage !== 'installed' && stage !== 'error' && <Steps current={current} />}
      {stage === 'loading' && <p class="card" aria-live="polite"><span class="spinner" /> 正在读取安装进度…</p>}
      {stage === 'error' && (
        <div class="card">
          <div class="notice notice-error" role="alert">{message}</div>
          <button class="btn btn-primary" type="button" onClick={() => { setStage('loading'); check(true); }}>重试</button>
        </div>
      )}
      {stage === 'mysql' && (
        <StepForm key="mysql" title="第一步：连接 MySQL 数据库" path="/install/set_mysql"
          intro="请先在 MySQL 中创建好数据库（建议字符集 utf8mb4）和有权限的用户。连接成功后会自动建表并写入初始数据，可能需要几秒钟。"
          fields={MYSQL_FIELDS} submitText="连接数据库" setup={setup} onDone={() => setStage('redis')} />
      )}
      {stage === 'redis' && (
        <StepForm key="redis" title="第二步：连接 Redis" path="/install/set_redis"
          intro="数据库已连接。请填写 Redis 的地址；Redis 没有设置密码时，密码留空。"
          fields={REDIS_FIELDS} submitText="连接 Redis 并完成安装" setup={setup}
          onDone={() => setStage('finishing')} />
      )}
      {stage === 'finishing' && (
        <p class="card" aria-live="polite"><span class="spinner" /> Redis 已连接，正在完成安装…</p>
      )}
      {(stage === 'done' || stage === 'installed') && (
        <section class="card" aria-live="polite">
          <div class="notice notice-ok" role="status">
            {stage === 'done' ? '安装完成！数据库和 Redis 都已连接，接口已启用。' : '程序已安装完成，无需再次安装。'}
          </div>
          <AdminNotes />
        </section>
      )}
    </main>
  );
}

render(<App />, document.getElementById('app'));
