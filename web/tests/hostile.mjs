// Remote answers that try to cover the page with a link, fetch through their styles, and run to
// 100 KB without a blank: in the chat (phone width) and in the back office's preview and live
// test, each stays inside its bubble, nothing is fetched from the styles' addresses, the red of
// a failure text stays red, and the page stays usable; after a reload the kept conversation is
// bounded and the overlong reply is kept cut.
import assert from 'node:assert/strict';
import { DESKTOP, PHONE, open, seeText, shot, until } from './harness.mjs';

const RED = 'rgb(255, 0, 0)';
const CUT_NOTE = '内容过长，只保留了开头';
const STORE_KEY = 'zv-chat:v1';
const STORE_BOUND = 256 * 1024;

// Elements of `bubble` whose box reaches outside the bubble's box (with a pixel of rounding).
async function outside(bubble) {
  return bubble.evaluate((box) => {
    const b = box.getBoundingClientRect();
    const out = [];
    for (const el of box.querySelectorAll('*')) {
      const r = el.getBoundingClientRect();
      if (!r.width && !r.height) continue;
      if (r.left < b.left - 1 || r.top < b.top - 1 || r.right > b.right + 1 || r.bottom > b.bottom + 1) {
        out.push(`${el.tagName}.${el.className} ${Math.round(r.left)},${Math.round(r.top)} ` +
          `${Math.round(r.width)}x${Math.round(r.height)} in ${Math.round(b.left)},${Math.round(b.top)} ` +
          `${Math.round(b.width)}x${Math.round(b.height)}`);
      }
    }
    return out;
  });
}

// The hostile reply in `bubble`: in its box, the link an ordinary link, the styles that fetch
// gone, the red text red.
async function checkHostile(bubble, where) {
  await seeText(bubble, '登录已失效');
  assert.deepEqual(await outside(bubble), [], `${where}: everything inside the bubble`);
  const link = bubble.locator('a', { hasText: '登录已失效' });
  const look = await link.evaluate((a) => {
    const s = getComputedStyle(a);
    return { position: s.position, zIndex: s.zIndex, style: a.getAttribute('style') };
  });
  assert.equal(look.position, 'static', where);
  assert.equal(look.zIndex, 'auto', where);
  assert.doesNotMatch(look.style || '', /position|width|height|z-index/, where);
  for (const text of ['转义的地址', '图片集']) {
    const span = bubble.locator('span', { hasText: text });
    assert.equal(await span.evaluate((el) => getComputedStyle(el).backgroundImage), 'none', `${where}: ${text}`);
  }
  const red = bubble.locator('span', { hasText: '红字' });
  assert.deepEqual(await red.evaluate((el) => [getComputedStyle(el).color, getComputedStyle(el).position]),
    [RED, 'static'], where);
}

// The long reply in `bubble`: wrapped inside it, nothing wider than the bubble.
async function checkLong(page, bubble, where) {
  await until(async () => (await bubble.locator('.long-run').count()) >= 2, `${where}: the long reply`);
  assert.deepEqual(await outside(bubble), [], `${where}: the long reply inside its bubble`);
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  const viewport = page.viewportSize().width;
  assert.ok(width <= viewport, `${where}: no sideways scrolling (page is ${width} px wide)`);
}

async function sendText(page, text) {
  const box = page.getByLabel('消息');
  // A click, not a focus: it fails when anything covers the box.
  await box.click();
  await box.fill(text);
  await box.press('Enter');
}

// Milliseconds from `start` until the last message is laid out, in the page's own clock.
async function laidOut(page, what) {
  await page.locator('li.msg').last().waitFor();
  return page.evaluate(() => new Promise((resolve) => {
    requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
  })).then((at) => `${what}: ${Math.round(at)} ms after navigation start`);
}

async function chat(browser, p, hosts, timings) {
  const { page } = await open(browser, hosts, PHONE);
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(p.url + '/');
  const list = page.locator('ol.messages');
  await seeText(list, '你好，我是机器人小助理');
  const lastBubble = () => page.locator('li.msg.bot .bubble').last();

  await sendText(page, '覆盖');
  await checkHostile(lastBubble(), 'chat');
  await shot(page, 'hostile-chat-phone');
  // The page is still there under the reply: the box takes a click, a message goes and comes.
  const atCentre = await page.evaluate(() => {
    const el = document.elementFromPoint(innerWidth / 2, innerHeight / 2);
    return el ? el.closest('a')?.textContent || '' : '';
  });
  assert.ok(!atCentre.includes('登录已失效'), 'the link does not cover the middle of the page');
  await sendText(page, '菜单');
  await seeText(page.locator('li.msg.bot').last(), '当前功能:');

  // A missing field: the server's failure text, red under the policy.
  await sendText(page, '缺字段');
  const failure = page.locator('li.msg.bot').last().locator('.failure span').first();
  await seeText(failure, '返回格式中未包含这些字段');
  assert.equal(await failure.evaluate((el) => getComputedStyle(el).color), RED);

  await sendText(page, '长回复');
  await checkLong(page, lastBubble(), 'chat');
  await shot(page, 'hostile-chat-long-phone');
  await sendText(page, '菜单');
  await seeText(page.locator('li.msg.bot').last(), '当前功能:');

  // Reload: the conversation comes back within its bounds, the long reply kept cut.
  const count = await page.locator('li.msg').count();
  const stored = await page.evaluate((k) => new TextEncoder().encode(localStorage.getItem(k)).length, STORE_KEY);
  assert.ok(stored <= STORE_BOUND, `kept ${stored} bytes`);
  await page.reload();
  timings.push(await laidOut(page, 'chat reload after the 100 KB reply'));
  await seeText(page.locator('li.msg.bot').last(), '当前功能:');
  assert.equal(await page.locator('li.msg').count(), count);
  const cut = page.locator('li.msg.bot', { hasText: CUT_NOTE });
  assert.equal(await cut.count(), 1, 'the long reply kept cut');
  assert.deepEqual(await outside(cut.locator('.bubble')), [], 'the cut reply inside its bubble');
  await checkHostile(page.locator('li.msg.bot .bubble', { hasText: '登录已失效' }).first(), 'chat after reload');
  await sendText(page, '菜单');
  await seeText(page.locator('li.msg.bot').last(), '当前功能:');

  const fetched = requests.filter((u) => u.includes('/beacon/') || u.includes('phish.example'));
  assert.deepEqual(fetched, [], 'nothing fetched from the styles');
  assert.deepEqual(page.errors, []);
}

async function backOffice(browser, p, hosts) {
  const { page } = await open(browser, hosts, DESKTOP);
  const requests = [];
  page.on('request', (r) => requests.push(r.url()));
  await page.goto(p.url + '/admin');
  await page.getByLabel('账户').fill('admin');
  await page.getByLabel('密码').fill(p.password);
  await page.getByRole('button', { name: '登录' }).click();
  await page.getByRole('heading', { name: '默认消息' }).waitFor();

  const openApi = async (command) => {
    await page.getByRole('link', { name: '自定义接口' }).click();
    await page.getByRole('link', { name: command, exact: true }).click();
    await page.getByRole('heading', { name: `自定义接口：${command}` }).waitFor();
  };
  const samples = {
    hostile: await (await fetch(p.mock + '/hostile')).text(),
    long: await (await fetch(p.mock + '/long')).text(),
  };

  // Preview of the hostile answer, then the live test of the same remote.
  await openApi('覆盖');
  const preview = page.getByRole('form', { name: '预览' });
  await preview.getByLabel('粘贴一段远程接口的回答（JSON）').fill(samples.hostile);
  await preview.getByRole('button', { name: '预览回复' }).click();
  await checkHostile(preview.locator('[data-test=chat-bubble]'), 'preview');
  await shot(page, 'hostile-preview-desktop');
  const live = page.getByRole('form', { name: '在线测试' });
  // Clicks, not key presses: they fail when anything covers the button.
  await live.getByRole('button', { name: '调用接口' }).click();
  await seeText(live.locator('[data-test=test-status]'), '200');
  await checkHostile(live.locator('[data-test=chat-bubble]'), 'live test');
  await preview.getByLabel('粘贴一段远程接口的回答（JSON）').fill('{}');
  await preview.getByRole('button', { name: '预览回复' }).click();
  const failure = preview.locator('[data-test=chat-bubble] .failure span').first();
  await seeText(failure, '返回格式中未包含这些字段');
  assert.equal(await failure.evaluate((el) => getComputedStyle(el).color), RED);

  // The 100 KB answer: in the preview, and as the live test's raw answer and reply.
  await openApi('长回复');
  const longPreview = page.getByRole('form', { name: '预览' });
  await longPreview.getByLabel('粘贴一段远程接口的回答（JSON）').fill(samples.long);
  await longPreview.getByRole('button', { name: '预览回复' }).click();
  await checkLong(page, longPreview.locator('[data-test=chat-bubble]'), 'preview');
  const longLive = page.getByRole('form', { name: '在线测试' });
  await longLive.getByRole('button', { name: '调用接口' }).click();
  await seeText(longLive.locator('[data-test=test-status]'), '200');
  await checkLong(page, longLive.locator('[data-test=chat-bubble]'), 'live test');
  const answer = longLive.locator('[data-test=test-answer]');
  assert.ok(await answer.evaluate((el) => el.scrollWidth <= el.clientWidth), 'the raw answer wraps');
  await page.getByRole('link', { name: '站点设置' }).click();
  await page.getByLabel('站点标题').waitFor();

  const fetched = requests.filter((u) => u.includes('/beacon/') || u.includes('phish.example'));
  assert.deepEqual(fetched, [], 'nothing fetched from the styles');
  assert.deepEqual(page.errors, []);
}

export default async function (browser, p) {
  const hosts = [new URL(p.url).host, new URL(p.mock).host];
  const timings = [];
  await chat(browser, p, hosts, timings);
  await backOffice(browser, p, hosts);
  console.log(timings.join('\n'));
}
