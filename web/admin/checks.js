// Checks of addresses made in the page, so that a mistake is named beside its field before
// anything is sent. The server's own validation stays the authority.
const EMAIL = /^[^\s@]+@[^\s@.]+(\.[^\s@.]+)+$/;
const SCHEME = /^([a-z][a-z0-9+.-]*):/i;

export const TEXTS = {
  email: '邮箱格式不正确，例如 name@example.com。',
  script: '不能使用 javascript: 或 data: 链接，请填写 http:// 或 https:// 开头的地址。',
  web: '请填写 http:// 或 https:// 开头的完整地址。',
  link: '链接须以 http:// 或 https:// 开头，或是本站的路径（以 / 开头）。',
  required: '此项不能为空。',
};

export function emailProblem(value) {
  const text = String(value ?? '').trim();
  return !text || EMAIL.test(text) ? '' : TEXTS.email;
}

// The scheme the browser would read: it drops tabs and line breaks inside an address and
// blanks and control characters around it.
function scheme(value) {
  const text = String(value ?? '').replace(/[\t\n\r]/g, '').replace(/^[\u0000-\u0020]+/, '');
  const found = SCHEME.exec(text);
  return found ? found[1].toLowerCase() : '';
}

const SCRIPTING = ['javascript', 'data', 'vbscript'];

// A link a button opens for end users: a web address or a path of this site.
export function linkProblem(value) {
  const text = String(value ?? '').trim();
  if (!text) return TEXTS.required;
  const s = scheme(text);
  if (SCRIPTING.includes(s)) return TEXTS.script;
  if (s ? !['http', 'https'].includes(s) : !text.startsWith('/')) return TEXTS.link;
  return '';
}

// The remote a custom API calls: an absolute web address.
export function webProblem(value) {
  const text = String(value ?? '').trim();
  if (!text) return TEXTS.required;
  const s = scheme(text);
  if (SCRIPTING.includes(s)) return TEXTS.script;
  try {
    if (['http:', 'https:'].includes(new URL(text).protocol)) return '';
  } catch {
    // not an address
  }
  return TEXTS.web;
}

// A reply template's picture, video or audio address: a placeholder or an address, but never
// one that runs script.
export function mediaProblem(value) {
  return SCRIPTING.includes(scheme(value)) ? TEXTS.script : '';
}

// The problems of `values` by field name, for the named fields and their checks.
export function problemsOf(values, checks) {
  const found = {};
  for (const [name, check] of Object.entries(checks)) {
    const problem = check(values[name]);
    if (problem) found[name] = problem;
  }
  return found;
}
