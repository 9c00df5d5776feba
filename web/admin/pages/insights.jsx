// What users asked over the kept days: the texts that matched nothing (each one a command
// waiting to be written), the commands and custom APIs used most, and messages per day.
import { useEffect, useState } from 'preact/hooks';
import { LongText } from '../../shared/long-text.jsx';
import { offerDraft } from '../drafts.js';
import { COMMANDS } from './content.jsx';
import { read } from '../session.js';
import { Notice, useRunner } from '../ui.jsx';

const INSIGHTS = '/insights/get_insights';
const HEIGHT = 60;

const two = (n) => String(n).padStart(2, '0');
function seenAt(ms) {
  const d = new Date(ms);
  return `${d.getMonth() + 1}月${d.getDate()}日 ${two(d.getHours())}:${two(d.getMinutes())}`;
}
const shortDay = (day) => day.slice(5).replace('-', '/');

const ORDERS = {
  count: { label: '次数', order: (a, b) => b.count - a.count || b.last_seen - a.last_seen },
  last_seen: { label: '最后出现', order: (a, b) => b.last_seen - a.last_seen || b.count - a.count },
};

function Unanswered({ texts }) {
  const [order, setOrder] = useState('count');
  if (!texts.length) return <p class="hint">没有未匹配的提问。</p>;
  const rows = [...texts].sort(ORDERS[order].order);
  function addCommand(text) {
    offerDraft(COMMANDS.what, { command: text });
    location.hash = '#/commands';
  }
  return (
    <>
      <label class="sort-by">
        <span>排序</span>
        <select class="input" value={order} onChange={(e) => setOrder(e.currentTarget.value)}>
          {Object.entries(ORDERS).map(([k, { label }]) => <option key={k} value={k}>按{label}</option>)}
        </select>
      </label>
      <table class="table compact stack" data-test="unanswered">
        <caption class="sr-only">没有匹配任何指令或接口的提问</caption>
        <thead><tr><th>提问</th><th>次数</th><th>最后出现</th><th><span class="sr-only">操作</span></th></tr></thead>
        <tbody>
          {rows.map((t) => (
            <tr key={t.text}>
              {/* What users typed is shown as text, never as HTML. */}
              <td data-label="提问" class="asked"><span><LongText text={t.text} /></span></td>
              <td data-label="次数" data-test="count">{t.count}</td>
              <td data-label="最后出现">{seenAt(t.last_seen)}</td>
              <td class="row-actions">
                <button class="btn btn-text" type="button" aria-label={`把“${t.text}”添加为指令`}
                  onClick={() => addCommand(t.text)}>添加为指令</button>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </>
  );
}

function Uses({ uses, what, link }) {
  if (!uses.length) return <p class="hint">没有用到{what}。</p>;
  return (
    <table class="table compact" data-test={`used-${link}`}>
      <caption class="sr-only">最常用的{what}</caption>
      <thead><tr><th>{what}</th><th>次数</th></tr></thead>
      <tbody>
        {uses.map((u) => (
          <tr key={u.id}>
            <td>{u.exists ? <a href={`#/${link}`}>{u.command}</a> : <span class="hint">已删除（#{u.id}）</span>}</td>
            <td>{u.count}</td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

function PerDay({ days }) {
  const top = Math.max(1, ...days.map((d) => d.messages));
  const y = (n) => HEIGHT - (n / top) * HEIGHT;
  const total = days.reduce((n, d) => n + d.messages, 0);
  return (
    <>
      <figure class="chart">
        <svg viewBox={`0 0 ${days.length} ${HEIGHT}`} preserveAspectRatio="none" role="img"
          aria-label={`每天的消息数，共 ${total} 条，最多一天 ${top} 条`}>
          <line class="chart-base" x1="0" x2={days.length} y1={HEIGHT} y2={HEIGHT} />
          {days.map((d, i) => d.messages > 0 && (
            <g key={d.day}>
              <title>{`${d.day}：${d.messages} 条消息，${d.unanswered} 条未匹配`}</title>
              <rect class="chart-calls" x={i + 0.1} y={y(d.messages)} width="0.8" height={HEIGHT - y(d.messages)} />
              {d.unanswered > 0 && <rect class="chart-failures" x={i + 0.1} y={y(d.unanswered)} width="0.8" height={HEIGHT - y(d.unanswered)} />}
            </g>
          ))}
        </svg>
        <figcaption class="chart-axis">
          <span>{shortDay(days[0].day)}</span><span>最多一天 {top} 条（红色为未匹配）</span><span>{shortDay(days[days.length - 1].day)}</span>
        </figcaption>
      </figure>
      <details>
        <summary>逐日数字</summary>
        <table class="table compact" data-test="per-day">
          <thead><tr><th>日期</th><th>消息</th><th>指令</th><th>接口</th><th>未匹配</th></tr></thead>
          <tbody>
            {[...days].reverse().filter((d) => d.messages > 0).map((d) => (
              <tr key={d.day} data-day={d.day}>
                <td>{d.day}</td><td>{d.messages}</td><td>{d.commands}</td><td>{d.apis}</td><td>{d.unanswered}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </details>
    </>
  );
}

export function Insights() {
  const [data, setData] = useState(null);
  const runner = useRunner({ inline: true });
  async function load() {
    await runner.run(async () => { setData(await read(INSIGHTS)); }, { quiet: true });
  }
  useEffect(() => { load(); }, []);
  return (
    <section class="page">
      <header class="page-head">
        <div>
          <h1>用户提问</h1>
          <p class="hint">
            过去 {data ? data.kept_days : 30} 天用户在聊天里发送的消息。没有匹配任何指令或接口的提问只保留前{' '}
            {data ? data.text_characters : 200} 个字，邮箱和电话号码已隐去，不记录发送者。
          </p>
        </div>
        <div class="head-actions">
          <button class="btn btn-default is-plain" type="button" onClick={load} disabled={runner.busy}>刷新</button>
        </div>
      </header>
      <Notice runner={runner} />
      {!data && !runner.text && <p class="hint"><span class="spinner" /> 正在加载…</p>}
      {data && !data.enabled && (
        <div class="notice notice-info" role="status" data-test="insights-off">
          提问记录没有开启：部署设置 <code>ZV_INSIGHTS=1</code> 后，聊天页面才会记录每条消息的结果。已记录的数据保留到过期为止。
        </div>
      )}
      {data && (
        <>
          <article class="card" aria-labelledby="asked-title">
            <h2 id="asked-title">没有匹配的提问</h2>
            <Unanswered texts={data.unanswered || []} />
          </article>
          <div class="insights-uses">
            <article class="card" aria-labelledby="commands-title">
              <h2 id="commands-title">最常用的指令</h2>
              <Uses uses={data.commands || []} what="指令" link="commands" />
            </article>
            <article class="card" aria-labelledby="apis-title">
              <h2 id="apis-title">最常用的接口</h2>
              <Uses uses={data.apis || []} what="接口" link="apis" />
            </article>
          </div>
          <article class="card" aria-labelledby="days-title">
            <h2 id="days-title">每天的消息</h2>
            <PerDay days={data.days} />
          </article>
        </>
      )}
    </section>
  );
}
