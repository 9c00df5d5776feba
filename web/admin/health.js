// The figures of the API health page, from the server's answer: every bucket of the window
// (the answer lists only those that had calls), the order of the table, readable names.
export const KINDS = {
  unreachable: '无法连接',
  http_error: 'HTTP 错误',
  not_json: '不是 JSON',
  missing_field: '缺少字段',
};
export const kindName = (kind) => KINDS[kind] || kind;

// All buckets from `from` to `to`, the ones without calls as zeros.
export function filledBuckets({ from, to, bucket_seconds: seconds }, buckets) {
  const step = seconds * 1000;
  const count = Math.max(0, Math.round((to - from) / step));
  const all = Array.from({ length: count }, (_, i) => ({
    start: from + i * step, calls: 0, failures: 0, p50_ms: null, p95_ms: null,
  }));
  for (const b of buckets || []) {
    const i = Math.floor((b.start - from) / step);
    if (i >= 0 && i < count) all[i] = { ...all[i], ...b };
  }
  return all;
}

export const failureRate = (api) => (api.calls ? api.failures / api.calls : 0);

export const SORTS = {
  command: { label: '接口', value: (a) => a.command },
  calls: { label: '调用', value: (a) => a.calls },
  failures: { label: '失败', value: (a) => a.failures },
  rate: { label: '失败率', value: failureRate },
  p50: { label: '中位耗时', value: (a) => a.p50_ms ?? -1 },
  p95: { label: 'P95 耗时', value: (a) => a.p95_ms ?? -1 },
};

export function sorted(apis, key, descending) {
  const value = SORTS[key].value;
  const order = (a, b) => {
    const [x, y] = [value(a), value(b)];
    const c = typeof x === 'string' ? x.localeCompare(y, 'zh-CN') : x - y;
    return c || a.id - b.id;
  };
  return [...apis].sort((a, b) => (descending ? -order(a, b) : order(a, b)));
}

export const ms = (v) => (v === null || v === undefined ? '—' : `${v} ms`);
export const percent = (v) => `${(v * 100).toFixed(v && v < 0.1 ? 1 : 0)}%`;

const two = (n) => String(n).padStart(2, '0');
export function clock(at, withDate = false) {
  const d = new Date(at);
  const time = `${two(d.getHours())}:${two(d.getMinutes())}`;
  return withDate ? `${d.getMonth() + 1}月${d.getDate()}日 ${time}:${two(d.getSeconds())}` : time;
}

// Failure texts are written for the chat and may carry its markup (a red span, line breaks): the
// page shows them as text with the tags taken out, never parsed.
export const plainText = (text) => (text || '').replace(/<br\s*\/?>/gi, '\n').replace(/<[^>]*>/g, '')
  .replace(/\n{2,}/g, '\n').trim();
