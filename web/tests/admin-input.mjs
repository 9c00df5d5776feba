// What the administrator types is never lost and every action answers where the eye is: an
// edit kept across an added button, a profile card saved without clearing another, opening an
// editor beside a half-filled form, the unsaved-changes prompt (in-app and on unload), e-mail
// and link checks in the page, toasts once and in view.
import assert from 'node:assert/strict';
import { NARROW, WIDE } from './a11y.mjs';
import { open, seeText, shot, until } from './harness.mjs';

const toasts = (page) => page.locator('.toast');

async function signIn(page, p) {
  await page.goto(p.url + '/admin');
  await page.getByLabel('账户').fill('admin');
  await page.getByLabel('密码').fill(p.password);
  await page.getByRole('button', { name: '登录' }).click();
  await page.getByRole('heading', { name: '默认消息' }).waitFor();
}

// Requests to the back office's API whose path ends with `suffix`.
function watch(page, suffix) {
  const seen = [];
  page.on('request', (r) => { if (new URL(r.url()).pathname.endsWith(suffix)) seen.push(r.postData()); });
  return seen;
}

// The toast saying `text`: shown once, inside the window.
async function toastInView(page, text) {
  const found = toasts(page).filter({ hasText: text });
  await found.first().waitFor();
  assert.equal(await found.count(), 1, `"${text}" shown once`);
  const box = await found.boundingBox();
  const view = page.viewportSize();
  assert.ok(box && box.y >= 0 && box.y + box.height <= view.height && box.x + box.width <= view.width,
    `"${text}" in view: ${JSON.stringify(box)} in ${JSON.stringify(view)}`);
  // Closed at once, so that the next action's message is counted on its own.
  await found.getByRole('button', { name: '关闭提示' }).click();
  await until(async () => (await found.count()) === 0, `"${text}" to close`);
}

async function apiEditor(page, p) {
  // A new API: the page moves on to its editor and says so there.
  await page.goto(`${p.url}/admin#/apis/new`);
  const settings = page.getByRole('form', { name: '接口设置' });
  await settings.getByLabel('触发指令').fill('留住输入');
  await settings.getByLabel('接口地址').fill('ftp://example.com/data');
  await settings.getByRole('button', { name: '添加接口' }).click();
  await seeText(settings.locator('[data-test=field-error]'), 'http:// 或 https://');
  assert.equal(await settings.getByLabel('接口地址').getAttribute('aria-invalid'), 'true');
  await until(() => settings.getByLabel('接口地址').evaluate((el) => el === document.activeElement), 'focus on the refused address');
  await settings.getByLabel('接口地址').fill(p.mock + '/weather');
  await settings.getByLabel('图片地址').fill('javascript:alert(1)');
  await settings.getByRole('button', { name: '添加接口' }).click();
  await seeText(settings.locator('[data-test=field-error]'), '不能使用 javascript: 或 data: 链接');
  await settings.getByLabel('图片地址').fill('{{.cover}}');
  await settings.getByRole('button', { name: '添加接口' }).click();
  await page.getByRole('heading', { name: '自定义接口：留住输入' }).waitFor();
  await toastInView(page, '添加成功');

  // Unsaved template text and a pasted sample, kept while a button is added.
  const form = page.getByRole('form', { name: '接口设置' });
  await form.getByLabel('文本内容').fill('未保存的模板 {{.city}}');
  const preview = page.getByRole('form', { name: '预览' });
  await preview.getByLabel('粘贴一段远程接口的回答（JSON）').fill('{"city":"样例"}');
  const buttons = page.locator('.card', { has: page.getByRole('heading', { name: '按钮' }) });
  await buttons.getByRole('button', { name: '+ 添加按钮' }).click();
  const buttonForm = buttons.getByRole('form', { name: '添加按钮' });
  await buttonForm.getByLabel('按钮名称').fill('官网');
  await buttonForm.getByLabel('业务类型').selectOption('openUrl');
  const adds = watch(page, '/add_my_bot_user_own_api_button');
  // Links that would run script, or that end users cannot open, are refused in the page.
  for (const link of ['javascript:alert(1)', ' JavaScript:alert(1)', 'java\tscript:alert(1)',
    'data:text/html,<b>x</b>', 'mailto:a@example.com', 'example.com']) {
    await buttonForm.getByLabel('目标链接').fill(link);
    await buttonForm.getByRole('button', { name: '添加按钮' }).click();
    await seeText(buttonForm.locator('[data-test=field-error]'), /不能使用 javascript: 或 data: 链接|须以 http:\/\/ 或 https:\/\//);
    assert.equal(await buttonForm.getByLabel('按钮名称').inputValue(), '官网', 'the refused form keeps its input');
  }
  await shot(page, 'admin-link-refused-desktop');
  assert.deepEqual(adds, [], 'no refused link was sent');
  await buttonForm.getByLabel('目标链接').fill('https://example.com/home');
  await buttonForm.getByRole('button', { name: '添加按钮' }).click();
  await toastInView(page, '添加成功');
  await seeText(buttons.locator('table'), '官网');
  assert.equal(adds.length, 1);
  assert.equal(await form.getByLabel('文本内容').inputValue(), '未保存的模板 {{.city}}', 'template edit kept');
  assert.equal(await preview.getByLabel('粘贴一段远程接口的回答（JSON）').inputValue(), '{"city":"样例"}', 'sample kept');

  // Closing a form with changes asks first.
  await buttons.getByRole('button', { name: '编辑按钮“官网”' }).click();
  const editForm = buttons.getByRole('form', { name: '编辑按钮：官网' });
  await editForm.getByLabel('按钮名称').fill('官网首页');
  page.dismissDialogs = true;
  await buttons.getByRole('button', { name: '取消' }).click();
  page.dismissDialogs = false;
  assert.ok(page.dialogs.at(-1).includes('放弃这个表单中未保存的修改'), page.dialogs.at(-1));
  assert.equal(await editForm.getByLabel('按钮名称').inputValue(), '官网首页');

  // A deletion is reported once, in view, on a long page at phone width.
  await page.setViewportSize(NARROW);
  await editForm.getByRole('button', { name: '保存按钮' }).click();
  await toastInView(page, '更新成功');
  await buttons.getByRole('button', { name: '删除按钮“官网首页”' }).click();
  await toastInView(page, '删除成功');
  await shot(page, 'admin-api-editor-toast-phone');
  assert.equal(await form.getByLabel('文本内容').inputValue(), '未保存的模板 {{.city}}', 'template edit kept after a deletion');
  await page.setViewportSize(WIDE);

  // Leaving the page with the unsaved template asks first; no keeps everything.
  page.dismissDialogs = true;
  await page.getByRole('link', { name: '← 返回接口列表' }).click();
  await until(() => page.dialogs.at(-1).includes('有未保存的修改'), 'the leave question');
  page.dismissDialogs = false;
  assert.match(new URL(page.url()).hash, /^#\/apis\/\d+$/);
  assert.equal(await form.getByLabel('文本内容').inputValue(), '未保存的模板 {{.city}}');
  // The browser asks too before the page goes away.
  const before = page.dialogs.length;
  await page.reload();
  assert.equal(page.dialogs[before], 'beforeunload', page.dialogs.join());
  await page.getByRole('heading', { name: '自定义接口：留住输入' }).waitFor();
  assert.equal(await form.getByLabel('文本内容').inputValue(), '', 'accepted: the page reloaded');
}

async function profile(page) {
  await page.getByRole('link', { name: '个人资料' }).click();
  const profileCard = page.getByRole('form', { name: '个人资料' });
  const account = page.getByRole('form', { name: '账户' });
  const password = page.getByRole('form', { name: '修改密码' });
  await profileCard.getByLabel('昵称').fill('还没保存的昵称');
  await password.getByLabel('旧密码').fill('typed-old');
  await password.getByLabel('新密码', { exact: true }).fill('typed-new');
  const updates = watch(page, '/admin/update_account');
  await account.getByLabel('邮箱').fill('not-an-email');
  await account.getByRole('button', { name: '保存账户' }).click();
  await seeText(account.locator('[data-test=field-error]'), '邮箱格式不正确');
  assert.equal(await account.getByLabel('邮箱').getAttribute('aria-invalid'), 'true');
  assert.deepEqual(updates, [], 'a wrong e-mail address is not sent');
  await shot(page, 'admin-email-refused-desktop');
  await account.getByLabel('邮箱').fill('admin@example.com');
  assert.equal(await account.locator('[data-test=field-error]').count(), 0, 'the message goes once the address is right');
  await account.getByRole('button', { name: '保存账户' }).click();
  await toastInView(page, '更新成功');
  assert.equal(updates.length, 1);
  assert.equal(await profileCard.getByLabel('昵称').inputValue(), '还没保存的昵称', 'the profile card kept');
  assert.equal(await password.getByLabel('旧密码').inputValue(), 'typed-old', 'password fields kept');
  assert.equal(await password.getByLabel('新密码', { exact: true }).inputValue(), 'typed-new');
  assert.equal(await account.getByLabel('邮箱').inputValue(), 'admin@example.com');
  // The saved card has nothing left to lose; the others still ask before leaving.
  page.dismissDialogs = true;
  await page.getByRole('link', { name: '站点设置' }).click();
  await until(() => page.dialogs.at(-1).includes('有未保存的修改'), 'the leave question');
  page.dismissDialogs = false;
  assert.equal(new URL(page.url()).hash, '#/profile');
  await page.getByRole('link', { name: '站点设置' }).click();
  await page.getByLabel('站点标题').waitFor();
}

async function contentForms(page) {
  // The add form and a row's editor stay open side by side.
  await page.getByRole('link', { name: '默认消息' }).click();
  await page.getByRole('button', { name: '添加默认消息' }).click();
  const add = page.getByRole('form', { name: '添加默认消息' });
  await add.getByLabel('消息内容（HTML）').fill('写了一半的消息');
  await page.locator('article.item').first().getByRole('button', { name: '编辑' }).click();
  await page.getByRole('form', { name: '编辑默认消息' }).waitFor();
  assert.equal(await add.getByLabel('消息内容（HTML）').inputValue(), '写了一半的消息');
  page.dismissDialogs = true;
  await add.getByRole('button', { name: '取消' }).click();
  page.dismissDialogs = false;
  assert.equal(await add.getByLabel('消息内容（HTML）').inputValue(), '写了一半的消息', 'cancel asked first');
}

export default async function (browser, p) {
  const { page } = await open(browser, [new URL(p.url).host, new URL(p.mock).host], WIDE);
  await signIn(page, p);
  await apiEditor(page, p);
  await profile(page);
  await contentForms(page);
  assert.deepEqual(page.errors, []);
}
