// The API health page after calls the test made against the mock remote: for each API the
// calls, failures and their kinds in the table and its card, every call and failure in the
// chart's buckets, slow calls in the durations, the last failures as plain text, the table
// sorted by a header (or the phone's select); at both widths without sideways scrolling and
// with no serious axe finding.
//
// p.apis: [{ id, command, calls, failures, kinds: {kind: n}, slowMs?,
//            recent: [{ kind, text }] }] with `recent` newest first and `text` a part of the
//            failure's text. The page may list other APIs (the seeded ones).
import assert from 'node:assert/strict';
import { kindName } from '../admin/health.js';
import { SIZES, check, signIn } from './a11y.mjs';
import { open } from './harness.mjs';

const COLUMNS = ['command', 'calls', 'failures', 'rate', 'p50', 'p95'];
const millis = (text) => (text.trim() === '—' ? null : Number(text.replace(/\s*ms$/, '')));

// The table's rows, in order: {id, command, calls, failures, p50, p95}.
async function rows(page) {
  return page.locator('[data-test=health-table] tbody tr').evaluateAll((trs) => trs.map((tr) => ({
    id: Number(tr.dataset.id), cells: [...tr.querySelectorAll('td')].map((td) => td.textContent),
  }))).then((all) => all.map(({ id, cells }) => {
    const c = Object.fromEntries(COLUMNS.map((name, i) => [name, cells[i]]));
    return { id, command: c.command, calls: Number(c.calls), failures: Number(c.failures),
      p50: millis(c.p50), p95: millis(c.p95) };
  }));
}

function ordered(values, descending, what) {
  for (let i = 1; i < values.length; i += 1) {
    assert.ok(descending ? values[i - 1] >= values[i] : values[i - 1] <= values[i],
      `${what} ${descending ? 'descending' : 'ascending'}: ${values}`);
  }
}

async function card(page, api) {
  const article = page.locator(`article.health[data-id="${api.id}"]`);
  await article.getByRole('heading', { name: api.command }).waitFor();
  assert.equal(await article.locator('[data-test=calls]').textContent(), String(api.calls), api.command);
  assert.equal(await article.locator('[data-test=failures]').textContent(), String(api.failures), api.command);
  const kinds = await article.locator('.kinds li').evaluateAll((lis) =>
    Object.fromEntries(lis.map((li) => [li.dataset.kind, Number(li.querySelector('b').textContent)])));
  assert.deepEqual(kinds, Object.fromEntries(Object.entries(api.kinds).filter(([, n]) => n > 0)), api.command);
  if (!api.calls) {
    assert.equal(await article.getByText('过去 24 小时没有调用。').count(), 1, api.command);
    return;
  }
  // The chart's buckets hold every call and failure, whatever the gaps filled between them.
  const titles = await article.locator('svg').first().locator('title').allTextContents();
  const sum = (re) => titles.reduce((n, t) => n + Number(t.match(re)[1]), 0);
  assert.equal(sum(/(\d+) 次调用/), api.calls, `${api.command}: calls in the chart`);
  assert.equal(sum(/(\d+) 次失败/), api.failures, `${api.command}: failures in the chart`);
  if (!api.recent.length) {
    assert.equal(await article.locator('details.recent').count(), 0, api.command);
    return;
  }
  await article.locator('details.recent summary').click();
  const failures = article.locator('[data-test=recent-failures] tbody tr');
  await failures.first().waitFor();
  const seen = await failures.evaluateAll((trs) => trs.map((tr) => ({
    kind: tr.querySelector('td[data-label="种类"]').textContent,
    text: tr.querySelector('.failure-text').textContent,
    // Anything in the text but the breaks laid into long runs would be the remote's markup.
    markup: tr.querySelectorAll('.failure-text > span *:not(.long-run):not(wbr)').length,
  })));
  assert.deepEqual(seen.map((f) => f.kind), api.recent.map((f) => kindName(f.kind)), api.command);
  api.recent.forEach((f, i) => {
    assert.ok(seen[i].text.includes(f.text), `${api.command}: "${f.text}" in "${seen[i].text}"`);
    assert.equal(seen[i].markup, 0, `${api.command}: the failure text is plain text`);
    assert.ok(!/<[a-z]/i.test(seen[i].text), `${api.command}: no tags shown in "${seen[i].text}"`);
  });
}

export default async function (browser, p) {
  const report = [];
  for (const [size, viewport] of SIZES) {
    const { context, page } = await open(browser, [new URL(p.url).host], viewport);
    await page.goto(p.url + '/admin');
    await signIn(page, p.password);
    await page.goto(`${p.url}/admin#/apis`);
    await page.getByRole('link', { name: '接口健康' }).click();
    await page.getByRole('heading', { name: '接口健康', level: 1 }).waitFor();
    await page.locator('article.health').first().waitFor();

    const shown = await rows(page);
    // The seeded APIs are listed too, without calls.
    const ids = shown.map((r) => r.id);
    assert.equal(new Set(ids).size, ids.length, 'one row per API');
    for (const api of p.apis) assert.ok(ids.includes(api.id), `${api.command} listed`);
    ordered(shown.map((r) => r.failures), true, 'failures at first');
    for (const api of p.apis) {
      const row = shown.find((r) => r.id === api.id);
      assert.ok(row.command.includes(api.command), `${row.command} is ${api.command}`);
      assert.deepEqual([row.calls, row.failures], [api.calls, api.failures], api.command);
      if (!api.calls) assert.deepEqual([row.p50, row.p95], [null, null], api.command);
      else assert.ok(row.p50 >= 0 && row.p95 >= row.p50, `${api.command}: ${row.p50} / ${row.p95} ms`);
      if (api.slowMs) assert.ok(row.p50 >= api.slowMs, `${api.command} took ${row.p50} ms`);
      await card(page, api);
    }
    await check(report, page, 'admin-api-health', size);

    // Sorted by calls, one way then the other: by the headers on a wide screen, by the select
    // on a phone, where the table is stacked and its head hidden.
    for (const descending of [true, false]) {
      if (viewport.width > 500) {
        await page.getByRole('button', { name: /^调用/ }).click();
        const header = page.locator('[data-test=health-table] th', { hasText: '调用' });
        assert.equal(await header.getAttribute('aria-sort'), descending ? 'descending' : 'ascending');
      } else {
        await page.getByLabel('排序').selectOption(`calls:${descending ? 'desc' : 'asc'}`);
      }
      ordered((await rows(page)).map((r) => r.calls), descending, 'calls');
    }
    assert.deepEqual(page.errors, []);
    await context.close();
  }
  console.log(report.join('\n'));
  assert.deepEqual(report.filter((line) => !line.endsWith(': none')), [], 'critical or serious axe findings');
}
