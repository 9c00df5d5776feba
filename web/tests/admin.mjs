// The back office end to end, with the chat beside it: sign-in, a command with a button seen in
// the chat, edited and deleted; a custom API with slots, an option, preview and live test; the
// avatar; the site title; a renewed token; an expired session back to sign-in.
import assert from 'node:assert/strict';
import { DESKTOP, TABLET, open, seeText, shot, until } from './harness.mjs';

const TOKEN_KEY = 'zv-admin:token';
const storedToken = (page) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) || '{}').token, TOKEN_KEY);
const notice = (page) => page.locator('[data-test=server-message]');

async function chatReply(chat, text) {
  await chat.reload();
  await seeText(chat.locator('ol.messages'), '你好，我是机器人小助理');
  const box = chat.getByLabel('消息');
  await box.fill(text);
  await box.press('Enter');
  const last = chat.locator('li.msg.bot').last();
  await until(async () => (await chat.locator('li.msg').last().getAttribute('class')).includes('bot'), 'a reply');
  return last;
}

async function signIn(page, password) {
  await page.getByLabel('账户').fill('admin');
  await page.getByLabel('密码').fill(password);
  await page.getByRole('button', { name: '登录' }).click();
}

export default async function (browser, p) {
  const hosts = [new URL(p.url).host, new URL(p.mock).host];
  const { context, page } = await open(browser, hosts, DESKTOP);
  const chat = await context.newPage();
  await chat.goto(p.url + '/');

  // Sign-in: a wrong password shows the server's answer with the hint.
  await page.goto(p.url + '/admin');
  await page.getByRole('heading', { name: '管理后台' }).waitFor();
  await seeText(page.locator('[data-test=login-reason]'), '请使用管理员账户登录');
  assert.equal(await page.getByText('登录已失效').count(), 0, 'a first visit is no expiry');
  await signIn(page, 'not-the-password');
  await seeText(notice(page), '密码错误');
  await signIn(page, p.password);
  await page.getByRole('heading', { name: '默认消息' }).waitFor();
  await seeText(page.locator('main'), '你好，我是机器人小助理');
  await shot(page, 'admin-messages-desktop');
  const first = await storedToken(page);
  assert.ok(first);

  // A command with a button, seen in the chat.
  await page.getByRole('link', { name: '指令', exact: true }).click();
  await page.getByRole('heading', { name: '指令', exact: true }).waitFor();
  await page.getByRole('button', { name: '添加指令' }).click();
  const addForm = page.getByRole('form', { name: '添加指令' });
  await addForm.getByLabel('指令').fill('菜单');
  await addForm.getByLabel('回复内容（HTML）').fill('<b>明天晴</b>');
  await addForm.getByRole('button', { name: '保存' }).click();
  await seeText(notice(page), '指令已存在，请更换指令名称');
  assert.equal(await addForm.getByLabel('回复内容（HTML）').inputValue(), '<b>明天晴</b>', 'typed text kept');
  await addForm.getByLabel('指令').fill('天气预报');
  await addForm.getByRole('button', { name: '保存' }).click();
  await seeText(notice(page), '添加成功');
  const item = page.locator('article.item', { has: page.getByRole('heading', { name: '天气预报' }) });
  await item.locator('summary').click();
  await item.getByRole('button', { name: '+ 添加按钮' }).click();
  await item.getByLabel('按钮名称').fill('再问一次');
  await item.getByLabel('发送的指令').fill('天气预报');
  await item.getByRole('button', { name: '添加按钮' }).click();
  await seeText(notice(page), '添加成功');
  await seeText(item.locator('.button-editor'), '再问一次');
  await shot(page, 'admin-commands-desktop');
  let reply = await chatReply(chat, '天气预报');
  await seeText(reply, '明天晴');
  await seeText(reply.locator('.buttons'), '再问一次');

  // Edited, then deleted after a confirmation.
  await item.getByRole('button', { name: '编辑' }).first().click();
  const editForm = page.getByRole('form', { name: '编辑指令' });
  await editForm.getByLabel('回复内容（HTML）').fill('<b>后天雨</b>');
  await editForm.getByRole('button', { name: '保存' }).click();
  await seeText(notice(page), '更新成功');
  reply = await chatReply(chat, '天气预报');
  await seeText(reply, '后天雨');
  await item.getByRole('button', { name: '删除' }).first().click();
  await seeText(notice(page), '删除成功');
  assert.ok(page.dialogs.some((d) => d.includes('确定删除指令“天气预报”')), page.dialogs.join());
  await until(async () => (await item.count()) === 0, 'the deleted command to leave the list');
  reply = await chatReply(chat, '天气预报');
  await seeText(reply, '没有找到');

  // A custom API: its form, its slots and an option.
  await page.getByRole('link', { name: '自定义接口' }).click();
  await page.getByRole('link', { name: '添加接口' }).click();
  const apiForm = page.getByRole('form', { name: '接口设置' });
  await apiForm.getByLabel('触发指令').fill('查天气');
  await apiForm.getByLabel('匹配规则').selectOption('ExactMatchWithParam');
  await apiForm.getByLabel('接口地址').fill(p.mock + '/weather');
  await apiForm.getByLabel('文本内容').fill('{{.city}}：{{.weather}}，{{.temp}}℃');
  await apiForm.getByRole('button', { name: '添加接口' }).click();
  await page.getByRole('heading', { name: '自定义接口：查天气' }).waitFor();
  const slots = page.getByRole('form', { name: '参数' });
  await slots.getByLabel('参数1的参数名').fill('city');
  await slots.getByLabel('参数1的输入提示').fill('城市');
  await slots.getByLabel('参数1的默认值').fill('北京');
  await slots.getByRole('button', { name: '保存参数' }).click();
  await seeText(notice(page), '参数更新成功');
  await page.getByRole('form', { name: '参数' }).locator('summary').first().click();
  await page.getByLabel('参数1的新选项名').fill('上海');
  await page.getByLabel('参数1的新选项值').fill('上海');
  await page.getByRole('button', { name: '添加选项' }).first().click();
  await seeText(notice(page), '预选项添加成功');

  // Preview against a pasted sample answer, then one that lacks a field.
  const preview = page.getByRole('form', { name: '预览' });
  await preview.getByLabel('粘贴一段远程接口的回答（JSON）').fill('{"city":"杭州","weather":"晴","temp":26}');
  await preview.getByRole('button', { name: '预览回复' }).click();
  await seeText(preview.locator('[data-test=chat-bubble]'), '杭州：晴，26℃');
  await preview.getByLabel('粘贴一段远程接口的回答（JSON）').fill('{"city":"杭州"}');
  await preview.getByRole('button', { name: '预览回复' }).click();
  await seeText(preview.locator('[data-test=chat-bubble]'), '返回格式中未包含这些字段');

  // A live call of the mock with a sample parameter.
  const live = page.getByRole('form', { name: '在线测试' });
  await live.getByLabel('参数1（city）').fill('上海');
  await live.getByRole('button', { name: '调用接口' }).click();
  await seeText(live.locator('[data-test=test-status]'), '200');
  await seeText(live.locator('[data-test=test-answer]'), '多云');
  await seeText(live.locator('[data-test=chat-bubble]'), '上海：多云，18℃');
  await shot(page, 'admin-api-editor-desktop');
  await page.getByRole('link', { name: '← 返回接口列表' }).click();
  await seeText(page.locator('table'), '查天气');
  await shot(page, 'admin-apis-desktop');

  // The avatar: a file that is not a picture, or does not decode, is named beside the field and
  // never sent; a picture is uploaded, then shown on the profile.
  await page.getByRole('link', { name: '个人资料' }).click();
  await page.getByRole('form', { name: '个人资料' }).waitFor();
  const uploads = [];
  page.on('request', (r) => r.url().includes('/image_upload') && uploads.push(r.url()));
  const pngHead = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const notPictures = [
    { name: 'page.png', mimeType: 'image/png', buffer: Buffer.from('<html><b>not a picture</b></html>'), says: '不是图片' },
    { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('plain words'), says: '不是图片' },
    { name: 'cut.png', mimeType: 'image/png', buffer: Buffer.concat([pngHead, Buffer.from('broken body')]), says: '无法打开' },
  ];
  const fileField = page.getByLabel('选择头像图片');
  for (const { says, ...file } of notPictures) {
    await fileField.setInputFiles(file);
    await seeText(page.locator('[data-test=avatar-error]'), says);
    assert.equal(await fileField.getAttribute('aria-invalid'), 'true', file.name);
    await page.getByRole('button', { name: '保存资料' }).click();
    await until(() => fileField.evaluate((el) => el === document.activeElement), `focus back on the field after ${file.name}`);
    assert.equal(await page.locator('[data-test=profile-avatar] img[src^="blob:"]').count(), 0, file.name);
  }
  await shot(page, 'admin-avatar-refused-desktop');
  assert.deepEqual(uploads, [], 'nothing that is not a picture was uploaded');
  await fileField.setInputFiles(p.avatar);
  await until(async () => (await page.locator('[data-test=avatar-error]').count()) === 0, 'the message to go');
  await page.getByRole('button', { name: '保存资料' }).click();
  await seeText(notice(page), '个人信息更新成功');
  const avatar = page.locator('[data-test=profile-avatar] img');
  await until(async () => /^\/zv\/storage\/public\//.test(await avatar.getAttribute('src') || ''), 'the stored avatar');
  await until(() => avatar.evaluate((img) => img.complete && img.naturalWidth === 64), 'the avatar to load');
  assert.equal(uploads.length, 1, uploads.join());
  await page.getByLabel('新密码', { exact: true }).fill('密'.repeat(25));
  await seeText(page.locator('.field-error'), '超过 72 字节');
  await shot(page, 'admin-profile-desktop');

  // The site title, seen in the chat.
  await page.getByRole('link', { name: '站点设置' }).click();
  await page.getByLabel('站点标题').fill('测试站点');
  await page.getByRole('button', { name: '保存' }).click();
  await seeText(notice(page), '更新成功');
  await shot(page, 'admin-site-desktop');
  await chat.reload();
  await seeText(chat.locator('[data-test=site-title]'), '测试站点');
  await until(async () => (await chat.title()) === '测试站点', 'the chat title');

  // Token renewal: the stored token was replaced along the way; once the replaced one is
  // refused, the pages still work with the successor.
  const current = await storedToken(page);
  assert.notEqual(current, first, 'a successor token was kept');
  await page.waitForTimeout(3500);
  const refused = await page.evaluate(async (t) => (await (await fetch('/zv/api/admin/admin/info',
    { headers: { Authorization: `Bearer ${t}` } })).json()).code, first);
  assert.equal(refused, 40100);
  await page.getByRole('link', { name: '默认消息' }).click();
  await seeText(page.locator('main'), '你好，我是机器人小助理');
  assert.equal(new URL(page.url()).hash, '#/messages');

  // Tablet width.
  await page.setViewportSize(TABLET);
  await page.getByRole('link', { name: '自定义接口' }).click();
  await seeText(page.locator('table'), '查天气');
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= TABLET.width, `no sideways scrolling at 768 px (page is ${width} px wide)`);
  await shot(page, 'admin-apis-tablet');
  await page.setViewportSize(DESKTOP);

  // An expired session leads to sign-in, and back to the page afterwards.
  await page.evaluate((k) => localStorage.setItem(k, JSON.stringify({ token: 'expired.token.value' })), TOKEN_KEY);
  await page.getByRole('link', { name: '站点设置' }).click();
  await page.getByRole('form', { name: '登录' }).waitFor();
  assert.match(new URL(page.url()).hash, /^#\/login\?back=%2Fsite$/);
  await seeText(page.locator('[data-test=login-reason]'), '登录已失效，请重新登录');
  await signIn(page, p.password);
  await page.getByLabel('站点标题').waitFor();
  assert.equal(await page.getByLabel('站点标题').inputValue(), '测试站点');

  // Logout: a plain sign-in again.
  await page.getByRole('button', { name: '退出' }).click();
  await page.getByRole('form', { name: '登录' }).waitFor();
  await seeText(page.locator('[data-test=login-reason]'), '请使用管理员账户登录');
  assert.equal(await storedToken(page), undefined);
  assert.deepEqual(page.errors, []);
}
