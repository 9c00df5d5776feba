// The chat embedded in another site by the loader's one line, at a desktop and a phone width:
// nothing but the loader is fetched before the launcher is used; the shop's hostile styles and
// everyday globals change nothing in the widget, and the widget changes nothing of the shop but
// adding itself; the launcher opens the real chat with focus in its box, a command is answered,
// Escape closes and gives focus back to the launcher; a reply that comes while closed shows as
// unread; messages from a third site are ignored by both sides; axe-core finds nothing critical
// or serious on the shop with the panel open. Then a shop not among the embedding sites: the
// browser refuses the chat in its frame and the panel offers the chat in its own window.
import assert from 'node:assert/strict';
import { axeFindings } from './axe.mjs';
import { SIZES, signIn } from './a11y.mjs';
import { foreign, open, seeText, shot, until, violations } from './harness.mjs';

const LAUNCHER = /^打开聊天/;

// What of the shop the widget could have touched.
function shopState(page) {
  return page.evaluate(() => {
    const style = (el, names) => Object.fromEntries(names.map((n) => [n, getComputedStyle(el)[n]]));
    return {
      globals: Object.keys(window).filter((k) => k !== '__shopGlobals' && !window.__shopGlobals.includes(k)),
      body: [...document.body.children].map((e) => e.tagName),
      head: document.head.children.length,
      sheets: document.styleSheets.length + document.adoptedStyleSheets.length,
      html: style(document.documentElement, ['overflow', 'fontSize', 'backgroundColor']),
      bodyStyle: style(document.body, ['overflow', 'margin', 'padding', 'fontSize', 'position']),
      heading: style(document.querySelector('h1'), ['color', 'fontFamily', 'fontSize']),
    };
  });
}

// Where focus is on the shop: the widget's element and, inside its shadow root, the element.
function shopFocus(page) {
  return page.evaluate(() => {
    const active = document.activeElement;
    const inner = active && active.shadowRoot ? active.shadowRoot.activeElement : null;
    return `${active?.tagName}>${inner ? inner.tagName + (inner.className ? '.' + inner.className : '') : ''}`;
  });
}

async function framedChat(page, server) {
  let frame;
  await until(async () => {
    frame = page.frames().find((f) => f.url().startsWith(`${server}/frontend/?embed=1`));
    return frame && (await frame.locator('#box').count()) > 0;
  }, 'the chat in the panel');
  return frame;
}

async function embedded(browser, p, report, size, viewport) {
  const server = new URL(p.url);
  const { context, page } = await open(browser, [server.host, new URL(p.mock).host,
    new URL(p.shop).host, new URL(p.stranger).host], viewport);
  const fetched = [];
  context.on('request', (r) => { if (r.url().startsWith(p.url)) fetched.push(new URL(r.url()).pathname); });
  const errors = [];
  context.on('console', (m) => { if (m.type() === 'error') errors.push(`${m.page()?.url()}: ${m.text()}`); });
  context.on('weberror', (e) => errors.push(String(e.error())));

  await page.goto(p.shop + '/');
  const launcher = page.getByRole('button', { name: LAUNCHER });
  await launcher.waitFor();
  await page.waitForLoadState('networkidle');
  assert.deepEqual(fetched, ['/frontend/embed.js'], 'only the loader before the launcher is used');
  assert.equal(await launcher.getAttribute('aria-expanded'), 'false');
  assert.equal(await page.getByRole('dialog').count(), 0, 'the panel starts closed');

  // The shop's rules that would hide or restyle it do not reach the widget.
  const box = await launcher.boundingBox();
  assert.ok(box && box.width >= 56 && box.height >= 56, `launcher box ${JSON.stringify(box)}`);
  assert.ok(box.x < viewport.width / 2, 'data-side="left" puts the launcher on the left');
  assert.equal(await launcher.evaluate((b) => getComputedStyle(b).backgroundColor), 'rgb(10, 125, 90)');
  assert.equal(await launcher.innerText(), '咨询');

  const before = await shopState(page);
  assert.deepEqual(before.globals, [], 'the loader adds no global');
  assert.deepEqual(before.body, ['HEADER', 'MAIN', 'SCRIPT', 'ZV-CHAT-WIDGET'], 'one element added');

  // Opened from the keyboard: the real chat, focus in its box, in a compact layout.
  await launcher.focus();
  await page.keyboard.press('Enter');
  const panel = page.getByRole('dialog');
  await panel.waitFor();
  assert.equal(await launcher.getAttribute('aria-expanded'), 'true');
  const chat = await framedChat(page, p.url);
  await until(async () => (await chat.evaluate(() => document.activeElement?.id)) === 'box', 'focus in the chat box');
  assert.equal(await shopFocus(page), 'ZV-CHAT-WIDGET>IFRAME');
  assert.equal(await chat.evaluate(() => document.documentElement.hasAttribute('data-embed')), true);
  await page.getByRole('dialog', { name: '网页机器人' }).waitFor(); // the bot's title in the bar

  const rect = await panel.boundingBox();
  if (viewport.width < 500) {
    assert.deepEqual(rect, { x: 0, y: 0, width: viewport.width, height: viewport.height }, 'the panel fills a phone');
  } else {
    assert.ok(rect.width === 380 && rect.x === 20 && rect.y >= 0 && rect.y + rect.height <= viewport.height,
      `the panel beside the launcher: ${JSON.stringify(rect)}`);
  }

  // A command typed in the panel is answered.
  await page.keyboard.type('菜单');
  await page.keyboard.press('Enter');
  await seeText(chat.locator('li.msg.bot').last(), '当前功能:');

  // Nothing of the shop changed but the widget's own element.
  assert.deepEqual(await shopState(page), before, 'the shop as it was');

  // Axe on the shop with the panel open.
  const findings = await axeFindings(page);
  report.push(`shop with the panel open (${size}): ${findings.length ? findings.join('\n  ') : 'none'}`);
  await shot(page, `embed-open-${size}`);

  // Escape in the chat closes the panel; focus goes back to the launcher.
  await page.keyboard.press('Escape');
  await until(async () => !(await panel.isVisible()), 'the panel closed by Escape');
  assert.equal(await launcher.getAttribute('aria-expanded'), 'false');
  assert.equal(await shopFocus(page), 'ZV-CHAT-WIDGET>BUTTON.launcher');

  // A reply that arrives while the panel is closed is counted on the launcher.
  await page.keyboard.press('Enter');
  await panel.waitFor();
  await until(async () => (await chat.evaluate(() => document.activeElement?.id)) === 'box', 'focus back in the box');
  await page.keyboard.type('慢慢说');
  await page.keyboard.press('Enter');
  await seeText(chat.locator('li.msg.bot').last(), '正在回复');
  await page.getByRole('button', { name: '关闭聊天' }).click();
  await page.getByRole('button', { name: /（1 条新消息）$/ }).waitFor();
  assert.equal(await page.locator('zv-chat-widget').evaluate((w) => w.shadowRoot.querySelector('.badge').textContent), '1');
  await shot(page, `embed-unread-${size}`);
  await launcher.click();
  await seeText(chat.locator('li.msg.bot').last(), '让你久等了');
  await until(async () => (await launcher.getAttribute('aria-label')) === '打开聊天：在线咨询', 'the count gone once read');

  // A third site framed by the shop sends the loader, and every frame it can reach, the chat's
  // own messages: the panel stays open, its title, count and state stay, and a reply while open
  // is still read.
  await page.evaluate(() => {
    window.__impostor = new Promise((resolve) => window.addEventListener('message', (e) => {
      if (e.data && e.data.impostor === 'done') resolve(e.data.frames);
    }));
  });
  await page.evaluate((url) => {
    const ad = document.createElement('iframe');
    ad.title = 'advertisement';
    ad.src = url + '/impostor';
    document.querySelector('main').append(ad);
  }, p.stranger);
  const reachable = await page.evaluate(() => window.__impostor);
  // The chat's frame is out of the third site's reach (it lives in a shadow root, not among the
  // shop's frames); what it takes is checked too: a message of its own origin that is not from
  // its parent is ignored.
  await chat.evaluate(() => window.postMessage({ zv: 'embed', type: 'closed' }, '*'));
  assert.ok(await panel.isVisible(), 'the panel stays open');
  await page.getByRole('dialog', { name: '网页机器人' }).waitFor();
  await chat.locator('#box').fill('菜单');
  await chat.locator('#box').press('Enter');
  await until(async () => (await chat.locator('li.msg.bot').count()) > 0
    && /当前功能/.test(await chat.locator('li.msg.bot').last().innerText()), 'the second answer');
  // Escape closes from the panel's own bar too.
  await page.getByRole('button', { name: '关闭聊天' }).focus();
  await page.keyboard.press('Escape');
  await until(async () => (await launcher.getAttribute('aria-expanded')) === 'false', 'closed by Escape in the bar');
  assert.equal(await shopFocus(page), 'ZV-CHAT-WIDGET>BUTTON.launcher');
  // Had the chat taken "closed" from the third site, the answer above would count as unread.
  assert.equal(await launcher.getAttribute('aria-label'), '打开聊天：在线咨询',
    'no count from the third site, and the chat took no "closed" but from its parent');
  report.push(`third site (${size}): reached ${reachable} frame(s) of the shop; both sides ignored it`);

  assert.deepEqual(errors, [], 'console errors');
  await context.close();
  return findings;
}

// A shop that is not among the embedding sites: the browser refuses the chat in its frame (the
// refusal it reports is the one expected, and the only one), and the panel offers a new window.
async function refused(browser, p, report) {
  const { context, page } = await open(browser, [new URL(p.url).host, new URL(p.stranger).host]);
  await page.goto(p.stranger + '/');
  const launcher = page.getByRole('button', { name: LAUNCHER });
  await launcher.click();
  const link = page.getByRole('link', { name: '在新窗口中打开' });
  await link.waitFor({ timeout: 20000 });
  assert.equal(await link.getAttribute('href'), p.url + '/');
  const frame = page.frames().find((f) => f.url().startsWith(`${p.url}/frontend/?embed=1`));
  assert.ok(!frame || (await frame.locator('#box').count()) === 0, 'no chat in the refused frame');
  const mine = violations.filter((v) => v.startsWith(p.stranger));
  assert.ok(mine.length > 0 && mine.every((v) => /frame-ancestors/.test(v)), mine.join('\n'));
  violations.splice(0, violations.length, ...violations.filter((v) => !mine.includes(v)));
  report.push(`not listed: the frame was refused (${mine.length} report(s)), the panel offers a new window`);
  await shot(page, 'embed-refused');
  await context.close();
}

async function backOffice(browser, p, report) {
  const { context, page } = await open(browser, [new URL(p.url).host]);
  await page.goto(p.url + '/admin');
  await signIn(page, p.password);
  await page.getByRole('link', { name: '嵌入网站' }).click();
  await page.getByRole('heading', { name: '嵌入网站', level: 1 }).waitFor();
  const line = page.getByLabel('嵌入代码');
  assert.equal(await line.inputValue(), `<script src="${p.url}/frontend/embed.js" async></script>`);
  await seeText(page.locator('[data-test=embed-origins]'), p.shop);

  await page.getByLabel('按钮位置').selectOption('left');
  await page.getByLabel('按钮文字').fill('问我 "任何" 事');
  assert.equal(await line.inputValue(),
    `<script src="${p.url}/frontend/embed.js" async data-side="left" data-open-text="问我 &quot;任何&quot; 事"></script>`);

  await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: p.url });
  await page.getByRole('button', { name: '复制代码' }).click();
  await seeText(page.locator('body'), '已复制');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), await line.inputValue());

  // The preview takes the choices once typing pauses, and runs the real chat.
  let preview;
  await until(async () => {
    preview = page.frames().find((f) => f.url().includes('/frontend/embed-preview.html') && f.url().includes('side=left'));
    return preview && (await preview.getByRole('button', { name: LAUNCHER }).count()) === 1;
  }, 'the preview with the choices');
  const launcher = preview.getByRole('button', { name: LAUNCHER });
  assert.equal(await launcher.innerText(), '问我 "任何" 事');
  await page.locator('iframe.embed-preview').scrollIntoViewIfNeeded();
  await launcher.click();
  const chat = await framedChat(page, p.url);
  await until(async () => (await chat.evaluate(() => document.activeElement?.id)) === 'box', 'focus in the previewed chat');
  await chat.locator('#box').fill('菜单');
  await chat.locator('#box').press('Enter');
  await seeText(chat.locator('li.msg.bot').last(), '当前功能:');
  await page.getByRole('button', { name: '手机' }).click();
  assert.equal((await page.locator('iframe.embed-preview').boundingBox()).width, 360);
  await shot(page, 'embed-back-office');
  report.push('back office: the line follows the choices and is copied; the preview answers a command');
  await context.close();
}

export default async function (browser, p) {
  foreign.add(p.shop);
  foreign.add(p.stranger);
  const report = [];
  const serious = [];
  for (const [size, viewport] of SIZES) serious.push(...await embedded(browser, p, report, size, viewport));
  await refused(browser, p, report);
  await backOffice(browser, p, report);
  console.log(report.join('\n'));
  assert.deepEqual(serious, [], 'critical or serious findings on the shop');
}
