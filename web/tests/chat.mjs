// A chat session: greetings, the seeded menu command, custom APIs against the mock (text,
// images, data list, buttons), a parameter form, a fill button, sanitised remote HTML, the
// conversation kept across a reload, failures that keep the typed text, page weight.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { DESKTOP, PHONE, SCREENSHOTS, open, seeText, shot, until } from './harness.mjs';

const lastBot = (page) => page.locator('li.msg.bot').last();

async function sendText(page, text) {
  const box = page.getByLabel('消息');
  await box.fill(text);
  await box.press('Enter');
}

// Sums what the first load transferred for scripts and stylesheets (compressed bodies).
async function pageWeight(browser, url, hosts) {
  const { context, page } = await open(browser, hosts, DESKTOP);
  await page.goto(url, { waitUntil: 'networkidle' });
  const entries = await page.evaluate(() => performance.getEntriesByType('resource')
    .filter((e) => /\.(js|css)$/.test(new URL(e.name).pathname))
    .map((e) => ({ name: new URL(e.name).pathname, encoded: e.encodedBodySize, decoded: e.decodedBodySize })));
  await context.close();
  return entries;
}

export default async function (browser, p) {
  const hosts = [new URL(p.url).host, new URL(p.mock).host];
  const { context, page } = await open(browser, hosts, DESKTOP);
  await page.goto(p.url + '/');

  // Site settings and greetings.
  await seeText(page.locator('[data-test=site-title]'), '网页机器人');
  await seeText(page.locator('[data-test=site-desc]'), '也许是一个智障机器人');
  await until(async () => (await page.title()) === '网页机器人', 'the document title');
  const list = page.locator('ol.messages');
  await seeText(list, '已经部署成功了');
  await seeText(list, '你好，我是机器人小助理');

  // The greeting's menu button, used from the keyboard, runs the seeded command.
  await page.locator('li.msg.bot .buttons button', { hasText: '菜单' }).first().focus();
  await page.keyboard.press('Enter');
  await seeText(lastBot(page), '当前功能:');
  await seeText(lastBot(page).locator('.buttons'), '随机一言');

  // A command typed in the box; its openUrl button is a safe link to a new tab.
  await sendText(page, '程序介绍');
  await seeText(lastBot(page), '主要功能');
  const link = lastBot(page).getByRole('link', { name: '查看详细介绍' });
  assert.equal(await link.getAttribute('target'), '_blank');
  assert.equal(await link.getAttribute('rel'), 'noopener noreferrer');
  assert.equal(await link.getAttribute('href'), p.mock + '/product');

  // Said after a reload but before the command list has come (held back here), a command is
  // answered once it has, not with "no match".
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  const commandList = '**/my_bot/get_my_bot_commands';
  await page.route(commandList, async (route) => { await held; await route.continue(); });
  await page.reload();
  await seeText(list, '你好，我是机器人小助理');  // the conversation kept from before
  const botsBefore = await page.locator('li.msg.bot').count();
  await sendText(page, '程序介绍');
  await until(async () => (await page.locator('li.msg.mine').last().textContent()).includes('程序介绍'),
    'the message to show');
  assert.equal(await page.locator('li.msg.bot').count(), botsBefore, 'no answer before the list');
  release();
  await seeText(lastBot(page), '主要功能');
  await page.unroute(commandList);

  // A seeded custom API reached through a menu button.
  await page.locator('li.msg.bot .buttons button', { hasText: '随机一言' }).last().click();
  await seeText(lastBot(page), '今天也要开心');

  // The random image and video feeds, through the seeded APIs.
  await sendText(page, '随机图片');
  await until(async () => (await lastBot(page).locator('.images img').count()) === 1, 'the random image');
  assert.match(await lastBot(page).locator('.images img').getAttribute('src'), /\/img\/feed-[12]\.png$/);
  await sendText(page, '随机小姐姐');
  await until(async () => (await lastBot(page).locator('video').count()) === 1, 'the random video');
  assert.match(await lastBot(page).locator('video').getAttribute('src'), /\/video\/feed-[12]\.mp4$/);

  // A custom API with text, images, a data list and buttons; its notice shows while it runs.
  await sendText(page, '水果');
  await seeText(list, '正在查询水果…');
  const fruit = lastBot(page);
  await seeText(fruit.locator('.reply strong'), '水果清单');
  await until(async () => (await fruit.locator('.images img').evaluateAll(
    (imgs) => imgs.filter((i) => i.complete && i.naturalWidth > 0).length)) === 3, 'three loaded images');
  const items = await fruit.locator('.data-item').allTextContents();
  assert.deepEqual(items, ['名称：苹果价格：3.5元', '名称：香蕉价格：2元']);
  assert.equal(await list.getByText('正在查询水果…').count(), 0, 'the notice gives way to the reply');
  await shot(page, 'chat-desktop');

  // A fill button puts its text in the box with its hint.
  await fruit.getByRole('button', { name: '换个水果' }).click();
  assert.equal(await page.getByLabel('消息').inputValue(), '查询 ');
  await seeText(page.locator('.tip'), '在“查询”后写上水果名');
  await page.getByLabel('消息').fill('');

  // Exact match with parameters: a form from the slots, defaults and preset options.
  await sendText(page, '查询');
  const form = lastBot(page).locator('form.param-form');
  assert.equal(await form.getByLabel('水果名').inputValue(), '苹果');
  await form.getByLabel('水果名').fill('香蕉');
  await form.getByLabel('数量').selectOption('2');
  await form.getByRole('button', { name: '开始查询' }).click();
  await seeText(lastBot(page), '你查的是香蕉，数量2');

  // Substring match sends the whole message.
  await sendText(page, '请帮我翻译 good morning');
  await seeText(lastBot(page), '原文：请帮我翻译 good morning');

  // Remote HTML cannot run anything.
  await sendText(page, '注入');
  const injected = lastBot(page);
  await seeText(injected, '危险链接');
  await page.waitForTimeout(500);
  assert.equal(await page.evaluate(() => window.__xss), undefined);
  assert.equal(await injected.locator('script').count(), 0);
  assert.equal(await injected.locator('[onerror]').count(), 0);
  const bad = injected.locator('a', { hasText: '危险链接' });
  const good = injected.locator('a', { hasText: '正常链接' });
  assert.equal(await bad.getAttribute('href'), null);
  assert.equal(await good.getAttribute('rel'), 'noopener noreferrer');
  assert.equal(await good.getAttribute('target'), '_blank');
  await bad.click();
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.__xss), undefined);

  // A missing placeholder: the server's failure HTML, shown in the chat.
  await sendText(page, '缺字段');
  await seeText(lastBot(page), '返回格式中未包含这些字段');

  // The conversation survives a reload.
  const before = await page.locator('li.msg').count();
  await page.reload();
  await seeText(lastBot(page), '返回格式中未包含这些字段');
  assert.equal(await page.locator('li.msg').count(), before);

  // A network failure: a clear message, and the box keeps the typed text. The alert is about
  // that moment: a reload does not bring it back.
  await context.setOffline(true);
  await sendText(page, '水果');
  await seeText(page.locator('.system').last(), '网络连接失败');
  assert.equal(await page.getByLabel('消息').inputValue(), '水果');
  await context.setOffline(false);
  await page.getByLabel('消息').fill('');
  await page.reload();
  await seeText(lastBot(page), '返回格式中未包含这些字段');
  assert.equal(await page.locator('.system').count(), 0, 'alerts are not kept');

  // A reply still running at a reload is marked as interrupted, and can be sent again.
  await sendText(page, '慢回复');
  await seeText(lastBot(page), '正在回复…');
  await page.reload();
  const interrupted = page.locator('li.msg[data-kind=interrupted]');
  await seeText(interrupted, '已中断');
  assert.equal(await page.getByText('正在回复…').count(), 0, 'no spinner left from before the reload');
  await shot(page, 'chat-interrupted-desktop');
  await interrupted.getByRole('button', { name: '重新发送' }).click();
  await seeText(lastBot(page), '慢慢来', 10000);
  assert.equal(await interrupted.count(), 0, 'the note gives way to the answer');

  // 清空对话 asks first: no keeps the conversation, yes leaves the greetings alone.
  const kept = await page.locator('li.msg').count();
  page.dismissDialogs = true;
  await page.getByRole('button', { name: '清空对话' }).click();
  page.dismissDialogs = false;
  assert.ok(page.dialogs.at(-1).includes('确定清空对话吗'), page.dialogs.join());
  assert.equal(await page.locator('li.msg').count(), kept);
  await page.getByRole('button', { name: '清空对话' }).click();
  await until(async () => (await page.locator('li.msg').count()) === 2, 'only the greetings');
  await seeText(list, '你好，我是机器人小助理');

  // Phone width: no sideways scrolling, the box still at hand.
  const phone = await open(browser, hosts, PHONE);
  await phone.page.goto(p.url + '/');
  await seeText(phone.page.locator('ol.messages'), '你好，我是机器人小助理');
  await sendText(phone.page, '水果');
  await seeText(lastBot(phone.page), '名称：香蕉');
  // A long button label wraps inside its bubble.
  const long = lastBot(phone.page).getByRole('button', { name: p.longLabel });
  const [bubble, label] = [await lastBot(phone.page).locator('.bubble').boundingBox(), await long.boundingBox()];
  assert.ok(label.x + label.width <= bubble.x + bubble.width + 0.5 && label.height > 40,
    `label ${JSON.stringify(label)} inside bubble ${JSON.stringify(bubble)}`);
  const width = await phone.page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= PHONE.width, `no sideways scrolling at 360 px (page is ${width} px wide)`);
  await shot(phone.page, 'chat-phone');

  // The first load's scripts and styles, as transferred.
  const weight = await pageWeight(browser, p.url + '/', hosts);
  const total = weight.reduce((n, e) => n + e.encoded, 0);
  const report = weight.map((e) => `${e.name} ${e.encoded} B (${e.decoded} B unpacked)`).join('\n') +
    `\ntotal ${total} B`;
  await writeFile(path.join(SCREENSHOTS, 'chat-page-weight.txt'), report + '\n');
  console.log(report);
  assert.ok(weight.length >= 2 && weight.every((e) => e.encoded > 0 && e.encoded < e.decoded), report);
  assert.ok(total < 150 * 1024, `first load ${total} B of script and style`);

  // Last: the rate limiter's 429 (this address's window is used up) keeps the typed text.
  await Promise.all(Array.from({ length: 20 }, async () => {
    for (let i = 0; i < 32; i += 1) await fetch(p.url + '/zv/api/user/my_bot/get_bot_profile');
  }));
  await sendText(page, '水果');
  await seeText(page.locator('.system').last(), '请求太频繁');
  assert.equal(await page.getByLabel('消息').inputValue(), '水果');
  await shot(page, 'chat-rate-limited-desktop');
  assert.deepEqual(page.errors, []);
}
