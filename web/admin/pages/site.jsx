// The site's title and description, which the chat shows.
import { useEffect, useState } from 'preact/hooks';
import { read, write } from '../session.js';
import { Field, Notice, useRunner } from '../ui.jsx';

export function Site() {
  const [site, setSite] = useState(null);
  const [values, set] = useState({ title: '', desc: '' });
  const runner = useRunner();
  useEffect(() => {
    runner.run(async () => {
      const data = await read('/setting/site');
      setSite(data);
      set({ title: data.title || '', desc: data.desc || '' });
    }, { quiet: true });
  }, []);
  async function save(e) {
    e.preventDefault();
    const ok = await runner.run(() => write('PUT', '/setting/update_site_by_id', { id: site.id, ...values }));
    if (ok) setSite(ok.data || site);
  }
  return (
    <section class="page">
      <header class="page-head"><h2>站点设置</h2></header>
      <Notice runner={runner} />
      {site && (
        <form class="card form" onSubmit={save} aria-label="站点设置">
          <div class="grid">
            <Field label="站点标题" name="title" values={values} set={set} wide />
            <Field label="站点简介" name="desc" type="textarea" rows={3} values={values} set={set} wide />
          </div>
          {site.keywords && <p class="hint">关键词：{site.keywords}</p>}
          <div class="actions"><button class="btn btn-primary" type="submit" disabled={runner.busy}>保存</button></div>
        </form>
      )}
    </section>
  );
}
