// The site's title and description, which the chat shows.
import { useEffect, useState } from 'preact/hooks';
import { read, write } from '../session.js';
import { Field, Notice, useForm, useRunner } from '../ui.jsx';

export function Site() {
  const [site, setSite] = useState(null);
  const form = useForm({ title: (site && site.title) || '', desc: (site && site.desc) || '' });
  const { values, set } = form;
  const loader = useRunner({ inline: true });
  const runner = useRunner({ inline: true });
  useEffect(() => {
    loader.run(async () => { setSite(await read('/setting/site')); }, { quiet: true });
  }, []);
  async function save(e) {
    e.preventDefault();
    const ok = await runner.run(() => write('PUT', '/setting/update_site_by_id', { id: site.id, ...values }));
    if (ok) {
      form.saved();
      setSite({ ...site, ...values, ...(ok.data || {}) });
    }
  }
  return (
    <section class="page">
      <header class="page-head"><h1>站点设置</h1></header>
      <Notice runner={loader} />
      {site && (
        <form class="card form" onSubmit={save} noValidate aria-label="站点设置">
          <div class="grid">
            <Field label="站点标题" name="title" values={values} set={set} wide />
            <Field label="站点简介" name="desc" type="textarea" rows={3} values={values} set={set} wide />
          </div>
          {site.keywords && <p class="hint">关键词：{site.keywords}</p>}
          <Notice runner={runner} />
          <div class="actions"><button class="btn btn-primary" type="submit" disabled={runner.busy}>保存</button></div>
        </form>
      )}
    </section>
  );
}
