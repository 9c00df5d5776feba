// The administrator's token, kept in the browser and replaced whenever an answer carries a
// successor; every call of the back office goes through `call`.
import { ApiError, dataOf, send } from '../shared/api.js';

const KEY = 'zv-admin:token';
const ADMIN = '/api/admin';

export function token() {
  try {
    return JSON.parse(localStorage.getItem(KEY) || 'null')?.token || '';
  } catch {
    return '';
  }
}

export function keepToken(value, expiresIn) {
  markExpired(false);
  localStorage.setItem(KEY, JSON.stringify({
    token: value, expires_at: Date.now() + (Number(expiresIn) || 0) * 1000,
  }));
}

export function dropToken() {
  localStorage.removeItem(KEY);
}

// Set when the server stopped accepting a token of this browser, so that sign-in says why it
// is shown; a first visit, or one after signing out, is a plain sign-in.
const ENDED = 'zv-admin:expired';

export function sessionExpired() {
  try {
    return sessionStorage.getItem(ENDED) === '1';
  } catch {
    return false;
  }
}

function markExpired(value) {
  try {
    if (value) sessionStorage.setItem(ENDED, '1');
    else sessionStorage.removeItem(ENDED);
  } catch {
    // storage disabled: sign-in then says nothing about an expiry
  }
}

let expired = () => {};
// What to do when the server no longer accepts the token (the app sends the user to sign-in).
export function onExpired(fn) {
  expired = fn;
}

// One call; gives the envelope whatever its code, except 40100, which ends the session.
export async function call(method, path, { body, query } = {}) {
  const current = token();
  const headers = current ? { Authorization: `Bearer ${current}` } : {};
  const { envelope, response } = await send(ADMIN + path, { method, body, query, headers });
  const fresh = response.headers.get('new-token');
  if (fresh) keepToken(fresh, response.headers.get('new-expires-in'));
  if (envelope.code === 40100 && path !== '/admin/login_by_account') {
    if (current) markExpired(true);
    dropToken();
    expired();
    throw new ApiError('auth', envelope.msg || '登录授权失效', { code: 40100 });
  }
  return envelope;
}

// The data of a successful call; other codes throw the server's message.
export async function read(path, query) {
  return dataOf(await call('GET', path, { query }));
}

export async function write(method, path, body) {
  const envelope = await call(method, path, { body });
  dataOf(envelope);
  return envelope;
}

// Deletes carry the row's id in the query string.
export async function deleteRow(path, id) {
  const envelope = await call('DELETE', path, { query: { id } });
  dataOf(envelope);
  return envelope;
}
