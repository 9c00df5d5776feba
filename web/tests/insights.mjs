// What users ask, from the chat to the back office: the chat reports each message's outcome,
// the insights page lists the unmatched texts (masked) by count, the command used and the day's
// messages; at both widths with no serious axe finding; "添加为指令" opens the commands page's
// add form with the text filled in, and once saved the chat answers that text.
//
// With recording off (p.off), the chat asks once whether it is on and then sends nothing, and the
// page says recording is off.
//
// p: { url, password, off? }
import assert from 'node:assert/strict';
import { SIZES, check, signIn } from './a11y.mjs';
import { DESKTOP, open, seeText, until } from './harness.mjs';

const ASKED = '怎么开发票';
const PRIVATE = '联系我 li.lei@shop.example.cn 或 138 0013 8000';
const PRIVATE_SHOWN = '联系我 [邮箱] 或 [电话]';
const REPLY = '发票请在订单页申请';

async function say(chat, text) {
  const replies = await chat.locator('li.msg.bot').count();
  const box = chat.getByLabel('消息');
  await box.fill(text);
  await box.press('Enter');
  await until(async () => (await chat.locator('li.msg.bot').count()) > replies, `a reply to ${text}`);
  return chat.locator('li.msg.bot').last();
}

// The unmatched texts as the table shows them: [{ text, count }], in order.
async function unanswered(page) {
  return page.locator('[data-test=unanswered] tbody tr').evaluateAll((trs) => trs.map((tr) => ({
    text: tr.querySelector('td[data-label="提问"]').textContent,
    count: Number(tr.querySelector('[data-test=count]').textContent),
  })));
}

export default async function (browser, p) {
  const hosts = [new URL(p.url).host];
  const { context, page: chat } = await open(browser, hosts, DESKTOP);
  let reported = 0;
  let asked = 0;
  chat.on('request', (r) => { if (r.url().endsWith('/insights/record_message')) reported += 1; });
  chat.on('response', (r) => { if (r.url().endsWith('/insights/get_insights_state') && r.ok()) asked += 1; });
  await chat.goto(p.url + '/');
  await seeText(chat.locator('ol.messages'), '你好，我是机器人小助理');
  for (const text of ['菜单', ASKED, PRIVATE, ASKED]) await say(chat, text);
  if (p.off) {
    await until(async () => asked === 1, 'the chat to ask whether insights are on');
    // A last message after the answer came: had it been on, this one would be reported.
    await say(chat, ASKED);
    assert.equal(reported, 0, 'nothing reported while recording is off');
    assert.equal(asked, 1, 'asked once');
    const { context: own, page } = await open(browser, hosts, DESKTOP);
    await page.goto(p.url + '/admin');
    await signIn(page, p.password);
    await page.goto(`${p.url}/admin#/insights`);
    await seeText(page.locator('[data-test=insights-off]'), 'ZV_INSIGHTS=1');
    assert.equal(await page.getByText('没有未匹配的提问。').count(), 1);
    await own.close();
    assert.equal(reported, 0, 'nothing reported while recording is off');
    await context.close();
    return;
  }
  await until(async () => reported === 4, 'the four outcomes reported');
  assert.equal(asked, 1, 'asked once');

  const report = [];
  for (const [size, viewport] of SIZES) {
    const { context: own, page } = await open(browser, hosts, viewport);
    await page.goto(p.url + '/admin');
    await signIn(page, p.password);
    await page.goto(`${p.url}/admin#/insights`);
    await page.getByRole('heading', { name: '用户提问', level: 1 }).waitFor();
    await page.locator('[data-test=unanswered] tbody tr').first().waitFor();
    assert.deepEqual(await unanswered(page), [{ text: ASKED, count: 2 }, { text: PRIVATE_SHOWN, count: 1 }]);
    assert.equal(await page.getByText('li.lei').count(), 0, 'the address is not shown');
    const used = page.locator('[data-test=used-commands] tbody tr');
    await seeText(used, '菜单');
    assert.equal(await used.count(), 1);
    assert.equal((await used.first().locator('td').nth(1).textContent()).trim(), '1');
    const chart = await page.locator('figure.chart svg').getAttribute('aria-label');
    assert.ok(chart.includes('共 4 条'), chart);
    assert.equal(await page.locator('[data-test=insights-off]').count(), 0, 'recording is on');
    await check(report, page, 'admin-insights', size);
    assert.deepEqual(page.errors, []);
    await own.close();
  }

  // From a text to a command the chat answers.
  const admin = await context.newPage();
  admin.errors = [];
  admin.on('pageerror', (e) => admin.errors.push(String(e)));
  await admin.goto(p.url + '/admin');
  await signIn(admin, p.password);
  await admin.getByRole('link', { name: '用户提问' }).click();
  await admin.getByRole('heading', { name: '用户提问', level: 1 }).waitFor();
  await admin.getByRole('button', { name: `把“${ASKED}”添加为指令` }).click();
  await admin.getByRole('heading', { name: '指令', exact: true, level: 1 }).waitFor();
  const form = admin.getByRole('form', { name: '添加指令' });
  assert.equal(await form.getByLabel('指令').inputValue(), ASKED);
  await form.getByLabel('回复内容（HTML）').fill(`<p>${REPLY}</p>`);
  await form.getByRole('button', { name: '保存' }).click();
  await seeText(admin.locator('main'), REPLY);
  assert.equal(await admin.getByRole('form', { name: '添加指令' }).count(), 0, 'the form closed');
  // Adding another starts blank.
  await admin.getByRole('button', { name: '添加指令' }).click();
  assert.equal(await admin.getByRole('form', { name: '添加指令' }).getByLabel('指令').inputValue(), '');

  await chat.reload();
  await seeText(chat.locator('ol.messages'), ASKED);  // the conversation is kept
  await seeText(await say(chat, ASKED), REPLY);
  assert.deepEqual([...chat.errors, ...admin.errors], []);
  console.log(report.join('\n'));
  assert.deepEqual(report.filter((line) => !line.endsWith(': none')), [], 'critical or serious axe findings');
  await context.close();
}
