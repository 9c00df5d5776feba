// Runs one browser scenario against a running server: node web/tests/harness.mjs NAME.
// The scenario's parameters come as JSON in ZV_BROWSER_PARAMS; it throws on any failed check.
// Debian's Chromium is driven through playwright-core (no browser download); requests to any
// host but the loopback servers named in the parameters are refused. Every page must come with
// the sites' content policy, and nothing a scenario does may break it: a scenario fails on any
// policy violation the browser reports.
import assert from 'node:assert/strict';
import { chromium } from 'playwright-core';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const SCREENSHOTS = process.env.ZV_SCREENSHOT_DIR ||
  path.join(here, '..', '..', 'build', 'screenshots');

export const DESKTOP = { width: 1280, height: 800 };
export const TABLET = { width: 768, height: 1024 };
export const PHONE = { width: 360, height: 740 };
const TIMEOUT = 15000;

// What the browser reported against the content policy, and the policy of every page loaded.
export const violations = [];
export const documents = [];
// Origins of other sites' pages that a scenario loads (a page embedding the chat): they carry
// their own policy, so only what the browser reports against it is checked.
export const foreign = new Set();
const REPORTED = /Content Security Policy|policy-violation/;

const ARGS = [
  '--headless=new', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--disable-dev-shm-usage',
];

export async function launch() {
  return chromium.launch({
    executablePath: process.env.ZV_CHROMIUM || '/usr/lib/chromium/chromium',
    args: ARGS,
    headless: true,
  });
}

// A fresh context (own storage) at the given size, allowed to reach only `hosts`; `headers`
// go with every request (a proxy's X-Forwarded-For, say).
export async function open(browser, hosts, viewport = DESKTOP, headers = {}) {
  const context = await browser.newContext({
    extraHTTPHeaders: headers,
    viewport,
    isMobile: viewport.width < 500,
    hasTouch: viewport.width < 500,
    deviceScaleFactor: 1,
    locale: 'zh-CN',
  });
  context.setDefaultTimeout(TIMEOUT);
  await context.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      console.error(`policy-violation ${e.effectiveDirective} ${e.blockedURI} ${e.sample}`);
    });
  });
  context.on('console', (message) => {
    if (REPORTED.test(message.text())) violations.push(`${message.page()?.url()}: ${message.text()}`);
  });
  context.on('response', (response) => {
    if (response.request().resourceType() === 'document') {
      documents.push({ url: response.url(), policy: response.headers()['content-security-policy'] || '' });
    }
  });
  const allowed = new Set(hosts);
  context.blocked = [];
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.protocol === 'data:' || url.protocol === 'blob:' || allowed.has(url.host)) {
      return route.continue();
    }
    context.blocked.push(url.href);
    return route.abort('blockedbyclient');
  });
  const page = await context.newPage();
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  // Dialogs are recorded and accepted; a scenario sets page.dismissDialogs to answer no.
  page.dialogs = [];
  page.dismissDialogs = false;
  page.on('dialog', (d) => {
    page.dialogs.push(d.type() === 'beforeunload' ? 'beforeunload' : d.message());
    if (page.dismissDialogs) d.dismiss(); else d.accept();
  });
  return { context, page };
}

export async function shot(page, name) {
  await mkdir(SCREENSHOTS, { recursive: true });
  const file = path.join(SCREENSHOTS, `${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  return file;
}

// Waits until the locator's text contains `text` (a string or a RegExp).
export async function seeText(locator, text, timeout = TIMEOUT) {
  const deadline = Date.now() + timeout;
  let last = '';
  while (Date.now() < deadline) {
    last = (await locator.allTextContents().catch(() => [])).join('\n');
    if (typeof text === 'string' ? last.includes(text) : text.test(last)) return last;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`expected ${text} in: ${last.slice(0, 2000)}`);
}

export async function until(check, what, timeout = TIMEOUT) {
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Every page was served under a policy of the sites' own scripts and styles, and nothing broke it.
export function checkPolicy() {
  assert.ok(documents.length > 0, 'no page was loaded');
  for (const { url, policy } of documents.filter((d) => !foreign.has(new URL(d.url).origin))) {
    const directives = new Map(policy.split(';').map((d) => d.trim().split(/\s+/)).map(([k, ...v]) => [k, v]));
    for (const name of ['script-src', 'style-src']) {
      assert.deepEqual(directives.get(name), ["'self'"], `${name} of ${url} (policy: ${policy || 'none'})`);
    }
  }
  assert.deepEqual(violations, [], 'content policy violations');
}

async function main() {
  const name = process.argv[2];
  const params = JSON.parse(process.env.ZV_BROWSER_PARAMS || '{}');
  const scenario = await import(path.join(here, `${name}.mjs`));
  const browser = await launch();
  try {
    await scenario.default(browser, params);
    checkPolicy();
  } catch (err) {
    // What every open page showed when the scenario failed.
    const pages = browser.contexts().flatMap((c) => c.pages());
    await Promise.all(pages.map((page, i) => shot(page, `failed-${name}-${i}`).catch(() => {})));
    throw err;
  } finally {
    await browser.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  main().then(
    () => process.exit(0),
    (err) => {
      console.error(err && err.stack ? err.stack : String(err));
      process.exit(1);
    },
  );
}
