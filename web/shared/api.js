// Calls to the server's JSON API. Every answer is the envelope {code, data, msg, exec_time};
// what is not one (a 429 from the rate limiter, a 404 text, a dropped connection) becomes an
// ApiError with a message the pages can show as it is.

export const INGRESS = '/zv';

export const TEXTS = {
  rate: '请求太频繁，请稍后再试',
  network: '网络连接失败，请检查网络后重试',
  format: '服务器的回答无法解析，请稍后再试',
  http: (status) => `服务器出错了（HTTP ${status}），请稍后再试`,
};

export class ApiError extends Error {
  // kind: 'rate' | 'network' | 'http' | 'format' | 'fail' (an envelope whose code is not 200)
  constructor(kind, message, extra = {}) {
    super(message);
    this.kind = kind;
    Object.assign(this, extra);
  }
}

// Sends one request; gives {envelope, response}. Envelopes with any code are given back.
export async function send(path, { method = 'GET', body, query, headers = {} } = {}) {
  let url = INGRESS + path;
  if (query) url += '?' + new URLSearchParams(query);
  const init = { method, headers: { Accept: 'application/json', ...headers } };
  if (body instanceof FormData) {
    init.body = body;
  } else if (body !== undefined) {
    init.body = JSON.stringify(body);
    init.headers['Content-Type'] = 'application/json';
  }
  let response;
  try {
    response = await fetch(url, init);
  } catch {
    throw new ApiError('network', TEXTS.network);
  }
  if (response.status === 429) throw new ApiError('rate', TEXTS.rate, { status: 429 });
  let envelope;
  try {
    envelope = await response.json();
  } catch {
    const kind = response.ok ? 'format' : 'http';
    throw new ApiError(kind, response.ok ? TEXTS.format : TEXTS.http(response.status), {
      status: response.status,
    });
  }
  if (!envelope || typeof envelope !== 'object' || !('code' in envelope)) {
    throw new ApiError('format', TEXTS.format, { status: response.status });
  }
  return { envelope, response };
}

// The data of a successful answer (codes 200 and 205); any other code throws its message.
export function dataOf(envelope) {
  if (envelope.code === 200 || envelope.code === 205) return envelope.data;
  throw new ApiError('fail', envelope.msg || `错误码 ${envelope.code}`, { code: envelope.code });
}
