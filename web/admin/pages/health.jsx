// The health of each custom API over the last 24 hours: calls, failures by kind, median and
// 95th-percentile duration, a chart of 5-minute buckets, and the last failures as plain text.
import { useEffect, useState } from 'preact/hooks';
import { LongText } from '../../shared/long-text.jsx';
import { SORTS, clock, failureRate, filledBuckets, kindName, ms, percent, plainText, sorted } from '../health.js';
import { read } from '../session.js';
import { Notice, useRunner } from '../ui.jsx';

const HEALTH = '/my_bot/get_my_bot_user_own_apis_health';
const HEIGHT = 60;

// One bar per bucket, scaled to the largest: `outer` drawn in full, `inner` over it (failures
// over calls, the median over the 95th percentile).
function Bars({ buckets, outer, inner, label, top: topText, from, to }) {
  const top = Math.max(1, ...buckets.map((b) => b[outer] || 0));
  const y = (n) => HEIGHT - ((n || 0) / top) * HEIGHT;
  return (
    <figure class="chart">
      <svg viewBox={`0 0 ${buckets.length} ${HEIGHT}`} preserveAspectRatio="none" role="img" aria-label={label}>
        <line class="chart-base" x1="0" x2={buckets.length} y1={HEIGHT} y2={HEIGHT} />
        {buckets.map((b, i) => b.calls > 0 && (
          <g key={i}>
            <title>{`${clock(b.start)}：${b.calls} 次调用，${b.failures} 次失败，中位 ${ms(b.p50_ms)}，P95 ${ms(b.p95_ms)}`}</title>
            <rect class={`chart-${outer}`} x={i} y={y(b[outer])} width="1" height={HEIGHT - y(b[outer])} />
            {b[inner] > 0 && <rect class={`chart-${inner}`} x={i} y={y(b[inner])} width="1" height={HEIGHT - y(b[inner])} />}
          </g>
        ))}
      </svg>
      <figcaption class="chart-axis">
        <span>{clock(from)}（24 小时前）</span><span>{topText(top)}</span><span>{clock(to)}</span>
      </figcaption>
    </figure>
  );
}

function Charts({ api, window: w }) {
  if (!api.calls) return <p class="hint">过去 24 小时没有调用。</p>;
  const buckets = filledBuckets(w, api.buckets);
  return (
    <div class="charts">
      <Bars buckets={buckets} outer="calls" inner="failures" from={w.from} to={w.to}
        label={`${api.command}：每 5 分钟的调用次数（蓝）和失败次数（红），共 ${api.calls} 次调用，${api.failures} 次失败`}
        top={(n) => `最多一格 ${n} 次`} />
      <Bars buckets={buckets} outer="p95_ms" inner="p50_ms" from={w.from} to={w.to}
        label={`${api.command}：每 5 分钟的 P95 耗时（浅）和中位耗时（深），全天中位 ${ms(api.p50_ms)}，P95 ${ms(api.p95_ms)}`}
        top={(n) => `耗时最长 ${n} ms`} />
    </div>
  );
}

function Kinds({ api }) {
  const kinds = Object.entries(api.failures_by_kind || {}).filter(([, n]) => n > 0);
  if (!kinds.length) return <p class="hint">没有失败。</p>;
  return (
    <ul class="kinds" aria-label={`${api.command} 的失败种类`}>
      {kinds.map(([kind, n]) => <li key={kind} data-kind={kind}><span>{kindName(kind)}</span> <b>{n}</b></li>)}
    </ul>
  );
}

function Failures({ api }) {
  const failures = api.recent_failures || [];
  if (!failures.length) return null;
  return (
    <details class="recent">
      <summary>最近 {failures.length} 次失败</summary>
      <table class="table compact stack" data-test="recent-failures">
        <thead><tr><th>时间</th><th>种类</th><th>远程状态</th><th>耗时</th><th>说明</th></tr></thead>
        <tbody>
          {failures.map((f, i) => (
            <tr key={i}>
              <td data-label="时间">{clock(f.at, true)}</td>
              <td data-label="种类">{kindName(f.kind)}</td>
              <td data-label="远程状态">{f.status || '无'}</td>
              <td data-label="耗时">{ms(f.duration_ms)}</td>
              {/* The failure text is shown as text, never as HTML. One
                  span, so that a stacked row's grid takes the text as one item. */}
              <td data-label="说明" class="failure-text"><span><LongText text={plainText(f.text)} /></span></td>
            </tr>
          ))}
        </tbody>
      </table>
    </details>
  );
}

function SortHeader({ name, sort, setSort }) {
  const active = sort.key === name;
  return (
    <th aria-sort={active ? (sort.descending ? 'descending' : 'ascending') : undefined}>
      <button class="sort" type="button"
        onClick={() => setSort({ key: name, descending: active ? !sort.descending : name !== 'command' })}>
        {SORTS[name].label}{active ? (sort.descending ? ' ↓' : ' ↑') : ''}
      </button>
    </th>
  );
}

function Summary({ apis, sort, setSort }) {
  const head = (name) => <SortHeader name={name} sort={sort} setSort={setSort} />;
  return (
    <table class="table card stack" data-test="health-table">
      <caption class="sr-only">各接口过去 24 小时的调用情况，点击列名排序</caption>
      <thead><tr>{Object.keys(SORTS).map((k) => head(k))}</tr></thead>
      <tbody>
        {apis.map((a) => (
          <tr key={a.id} data-id={a.id}>
            <td data-label="接口"><span><a href={`#/apis/${a.id}`}>{a.command}</a>{a.status !== 1 && <span class="hint">（停用）</span>}</span></td>
            <td data-label="调用">{a.calls}</td>
            <td data-label="失败">{a.failures}</td>
            <td data-label="失败率">{a.calls ? percent(failureRate(a)) : '—'}</td>
            <td data-label="中位耗时">{ms(a.p50_ms)}</td>
            <td data-label="P95 耗时">{ms(a.p95_ms)}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

export function ApiHealth() {
  const [health, setHealth] = useState(null);
  const [sort, setSort] = useState({ key: 'failures', descending: true });
  const runner = useRunner({ inline: true });
  async function load() {
    await runner.run(async () => { setHealth(await read(HEALTH)); }, { quiet: true });
  }
  useEffect(() => { load(); }, []);
  const apis = health ? sorted(health.apis || [], sort.key, sort.descending) : [];
  return (
    <section class="page">
      <header class="page-head">
        <div>
          <h1>接口健康</h1>
          <p class="hint">过去 24 小时每个自定义接口的调用、失败和耗时，每 5 分钟一格。<a href="#/apis">← 返回接口列表</a></p>
        </div>
        <div class="head-actions">
          <label class="sort-by">
            <span>排序</span>
            <select class="input" value={`${sort.key}:${sort.descending ? 'desc' : 'asc'}`}
              onChange={(e) => { const [key, dir] = e.currentTarget.value.split(':'); setSort({ key, descending: dir === 'desc' }); }}>
              {Object.entries(SORTS).flatMap(([k, { label }]) => [
                <option key={`${k}:desc`} value={`${k}:desc`}>{label}（从高到低）</option>,
                <option key={`${k}:asc`} value={`${k}:asc`}>{label}（从低到高）</option>,
              ])}
            </select>
          </label>
          <button class="btn btn-default is-plain" type="button" onClick={load} disabled={runner.busy}>刷新</button>
        </div>
      </header>
      <Notice runner={runner} />
      {!health && !runner.text && <p class="hint"><span class="spinner" /> 正在加载…</p>}
      {health && !apis.length && <p class="card hint">还没有自定义接口。</p>}
      {apis.length > 0 && (
        <>
          <Summary apis={apis} sort={sort} setSort={setSort} />
          {apis.map((a) => (
            <article key={a.id} class="card health" data-id={a.id} aria-labelledby={`health-${a.id}`}>
              <header class="item-head">
                <h2 id={`health-${a.id}`}>{a.command}</h2>
                {a.desc && <span class="hint">{a.desc}</span>}
              </header>
              <dl class="facts health-facts">
                <dt>调用</dt><dd data-test="calls">{a.calls}</dd>
                <dt>失败</dt><dd data-test="failures">{a.failures}</dd>
                <dt>中位耗时</dt><dd>{ms(a.p50_ms)}</dd>
                <dt>P95 耗时</dt><dd>{ms(a.p95_ms)}</dd>
              </dl>
              <Charts api={a} window={health} />
              {a.calls > 0 && <Kinds api={a} />}
              <Failures api={a} />
            </article>
          ))}
        </>
      )}
    </section>
  );
}
