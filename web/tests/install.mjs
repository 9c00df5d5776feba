// A fresh installation through the wizard: field checks, the server's failures shown as sent,
// MySQL then Redis, the end state, and a second visit once installed. With `forwarded_for` the
// browser stands behind the server's trusted proxy as a client of another host: the wizard asks
// for the setup token when the server wants it, and keeps it for the second step.
import assert from 'node:assert/strict';
import { DESKTOP, PHONE, open, seeText, shot } from './harness.mjs';

const NEED_TOKEN = '从其他主机安装需要安装令牌';

// The first step the server refuses for want of the token: the page asks for it, refuses to
// send without it, shows a wrong one refused, and goes on with the right one.
async function giveToken(page, posts, token) {
  await seeText(page.locator('[data-test=server-message]'), NEED_TOKEN);
  const field = page.getByLabel('安装令牌');
  await field.waitFor();
  assert.ok(await field.evaluate((el) => el === document.activeElement), 'the token field has the focus');
  await shot(page, 'install-token-desktop');
  const sent = posts.length;
  await page.getByRole('button', { name: '连接数据库' }).click();
  await seeText(page.locator('.field-error'), '请填写安装令牌');
  assert.equal(posts.length, sent, 'no request without a token');
  await field.fill('0'.repeat(token.length));
  await page.getByRole('button', { name: '连接数据库' }).click();
  await page.locator('.field-error').waitFor({ state: 'detached' });
  await seeText(page.locator('[data-test=server-message]'), NEED_TOKEN);
  assert.equal(posts.length, sent + 1);
  await field.fill(` ${token} `);  // pasted with blanks around it
}

export default async function (browser, p) {
  const host = new URL(p.url).host;
  const proxied = p.forwarded_for ? { 'X-Forwarded-For': p.forwarded_for } : {};
  const { page } = await open(browser, [host], DESKTOP, proxied);
  const posts = [];
  page.on('request', (r) => r.method() === 'POST' && posts.push(new URL(r.url()).pathname));

  await page.goto(p.url + '/install');
  await page.getByRole('heading', { name: /连接 MySQL/ }).waitFor();
  await shot(page, 'install-mysql-desktop');

  // A missing field is refused in the page, in the server's words, without a request.
  await page.getByLabel('主机地址').fill('');
  await page.getByRole('button', { name: '连接数据库' }).click();
  await seeText(page.locator('.field-error'), '主机地址不能为空');
  await page.getByLabel('主机地址').fill(p.mysql.host);
  await page.getByLabel('端口号').fill('0');
  await page.getByRole('button', { name: '连接数据库' }).click();
  await seeText(page.locator('.field-error'), '端口号不能为空');
  assert.deepEqual(posts, []);

  // A refused connection shows the server's own message.
  await page.getByLabel('端口号').fill(String(p.mysql.port));
  await page.getByLabel('数据库名').fill(p.mysql.database);
  await page.getByLabel('用户名').fill(p.mysql.username);
  await page.getByLabel('数据库密码').fill('wrong-password');
  await page.getByRole('button', { name: '连接数据库' }).click();
  if (p.setup_token) {
    await giveToken(page, posts, p.setup_token);
    await page.getByRole('button', { name: '连接数据库' }).click();
  } else {
    assert.equal(await page.getByLabel('安装令牌').count(), 0, 'no token asked on the server\'s host');
  }
  const refused = await seeText(page.locator('[data-test=server-message]'), '数据库连接失败:');
  assert.ok(refused.length > '数据库连接失败:'.length, refused);
  // What was typed stays in the form.
  assert.equal(await page.getByLabel('数据库名').inputValue(), p.mysql.database);

  await page.getByLabel('数据库密码').fill(p.mysql.password);
  await page.getByRole('button', { name: '连接数据库' }).click();
  await page.getByRole('heading', { name: /连接 Redis/ }).waitFor({ timeout: 60000 });

  await page.getByLabel('端口号').fill(String(p.closed_port));
  await page.getByRole('button', { name: /连接 Redis/ }).click();
  await seeText(page.locator('[data-test=server-message]'), 'redis连接失败：');
  await shot(page, 'install-redis-refused-desktop');

  await page.getByLabel('端口号').fill(String(p.redis_port));
  await page.getByRole('button', { name: /连接 Redis/ }).click();
  const done = await seeText(page.locator('main'), '安装完成！', 60000);
  assert.ok(done.includes('storage/app/private/initial-admin-password'), done);
  assert.ok(!done.includes(p.admin_password), 'the initial password is never shown');
  assert.equal(await page.getByRole('link', { name: '进入管理后台' }).getAttribute('href'), '/backend/');
  await shot(page, 'install-done-desktop');

  // A second visit says it is installed.
  await page.reload();
  await seeText(page.locator('main'), '程序已安装完成，无需再次安装。');
  assert.ok(!(await page.content()).includes(p.admin_password));
  assert.deepEqual(page.errors, []);

  const phone = await open(browser, [host], PHONE, proxied);
  await phone.page.goto(p.url + '/install');
  await seeText(phone.page.locator('main'), '程序已安装完成');
  const width = await phone.page.evaluate(() => document.documentElement.scrollWidth);
  assert.ok(width <= PHONE.width, `no sideways scrolling at 360 px (page is ${width} px wide)`);
  await shot(phone.page, 'install-installed-phone');
}
