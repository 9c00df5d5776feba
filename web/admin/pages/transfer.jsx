// The bot's content as one file: download it, or upload one, see what it would change, and
// apply it.
import { useState } from 'preact/hooks';
import { read, write } from '../session.js';
import { Notice, useRunner } from '../ui.jsx';

const ACTIONS = { add: '新增', change: '修改', same: '不变', keep: '保留', delete: '删除' };
const KINDS = { default_message: '默认消息', command: '指令', custom_api: '自定义接口' };

function download(text) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = `bot-${new Date().toISOString().slice(0, 10)}.json`;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

function Plan({ plan }) {
  const shown = plan.items.filter((i) => i.action !== 'same');
  return (
    <div data-test="import-plan">
      <p>
        新增 {plan.added}，修改 {plan.changed}，不变 {plan.same}，保留 {plan.kept}，删除 {plan.deleted}
        {plan.need_secret > 0 && `；${plan.need_secret} 个接口缺少密钥，导入后为停用状态`}
      </p>
      {shown.length > 0 && (
        <table class="table">
          <thead><tr><th scope="col">操作</th><th scope="col">类型</th><th scope="col">内容</th></tr></thead>
          <tbody>
            {shown.map((i, n) => (
              <tr key={n}>
                <td>{ACTIONS[i.action] || i.action}</td>
                <td>{KINDS[i.kind] || i.kind}</td>
                <td>{i.key}{i.needs_secret && '（需填写密钥）'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </div>
  );
}

export function Transfer() {
  const [withSecrets, setWithSecrets] = useState(false);
  const [file, setFile] = useState(null);
  const [deleteMissing, setDeleteMissing] = useState(false);
  const [plan, setPlan] = useState(null);
  const exporter = useRunner({ inline: true });
  const importer = useRunner({ inline: true });

  async function exportBot() {
    await exporter.run(async () => {
      const doc = await read('/my_bot/export_bot', { with_secrets: withSecrets });
      download(JSON.stringify(doc, null, 2) + '\n');
      return { msg: '导出完成' };
    });
  }

  async function send(dryRun) {
    const ok = await importer.run(async () => {
      const text = await file.text();
      const envelope = await write('POST', '/my_bot/import_bot',
        { document: text, dry_run: dryRun, delete_missing: deleteMissing });
      setPlan(envelope.data);
      return envelope;
    }, { quiet: dryRun });
    if (!ok) setPlan(null);
  }

  const choose = (e) => {
    setFile(e.currentTarget.files[0] || null);
    setPlan(null);
  };
  return (
    <section class="page">
      <header class="page-head"><h1>导入导出</h1></header>
      <div class="card form" aria-labelledby="export-title">
        <h2 id="export-title">导出机器人</h2>
        <p class="hint">默认消息、指令与自定义接口（含按钮、参数与选项）保存为一个文件。</p>
        <label><input type="checkbox" checked={withSecrets} onChange={(e) => setWithSecrets(e.currentTarget.checked)} /> 包含接口密钥（令牌、地址中的密钥）</label>
        <Notice runner={exporter} />
        <div class="actions">
          <button class="btn btn-primary" type="button" onClick={exportBot} disabled={exporter.busy}>下载导出文件</button>
        </div>
      </div>
      <div class="card form" aria-labelledby="import-title">
        <h2 id="import-title">导入机器人</h2>
        <label>导出文件 <input type="file" accept=".json,application/json" onChange={choose} data-test="import-file" /></label>
        <label><input type="checkbox" checked={deleteMissing} onChange={(e) => { setDeleteMissing(e.currentTarget.checked); setPlan(null); }} /> 删除文件中没有的内容</label>
        <Notice runner={importer} />
        {plan && <Plan plan={plan} />}
        <div class="actions">
          <button class="btn" type="button" onClick={() => send(true)} disabled={!file || importer.busy}>预览变更</button>
          <button class="btn btn-primary" type="button" onClick={() => send(false)}
            disabled={!file || !plan || !plan.dry_run || importer.busy}>应用导入</button>
        </div>
      </div>
    </section>
  );
}
