// Accessibility of every page at a desktop and a phone width: axe-core finds nothing critical
// or serious on the chat, the wizard, sign-in and each back-office page (the report lists the
// findings by page), a first visit is a plain sign-in with the account focused, and the back
// office is used by keyboard alone: sign-in, the folded menu, a command added.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { axeFindings } from './axe.mjs';
import { SCREENSHOTS, open, seeText, shot, until } from './harness.mjs';

export const WIDE = { width: 1366, height: 900 };
export const NARROW = { width: 360, height: 740 };
export const SIZES = [['desktop', WIDE], ['phone', NARROW]];

export async function signIn(page, password) {
  await page.getByLabel('账户').fill('admin');
  await page.getByLabel('密码').fill(password);
  await page.getByRole('button', { name: '登录' }).click();
  await page.getByRole('heading', { name: '默认消息' }).waitFor();
}

// What a page shows once it has loaded: the spinner gone.
async function settled(page) {
  await until(async () => (await page.locator('.spinner').count()) === 0, 'the page to load');
}

// Axe's findings on the page as it shows now, added to `report`; no sideways scrolling.
export async function check(report, page, name, size) {
  await settled(page);
  const findings = await axeFindings(page);
  report.push(`${name} (${size}): ${findings.length ? findings.join('\n  ') : 'none'}`);
  const width = await page.evaluate(() => document.documentElement.scrollWidth);
  const viewport = page.viewportSize().width;
  assert.ok(width <= viewport, `${name} at ${viewport} px is ${width} px wide`);
  await shot(page, `${name}-${size}`);
  return findings;
}

// The wizard's first step, empty and refused, in an uninstalled server.
async function wizard(browser, url, report) {
  for (const [size, viewport] of SIZES) {
    const { context, page } = await open(browser, [new URL(url).host], viewport);
    await page.goto(url + '/install');
    await page.getByRole('button', { name: '连接数据库' }).waitFor();
    await check(report, page, 'install-mysql', size);
    await page.getByLabel('数据库名').fill('');
    await page.getByRole('button', { name: '连接数据库' }).click();
    await seeText(page.locator('.field-error'), '数据库不能为空');
    await check(report, page, 'install-mysql-refused', size);
    await context.close();
  }
}

async function backOffice(browser, p, report) {
  const pages = [
    ['admin-messages', '/messages', '默认消息'],
    ['admin-commands', '/commands', '指令'],
    ['admin-apis', '/apis', '自定义接口'],
    ['admin-api-editor', `/apis/${p.apiId}`, '自定义接口：'],
    ['admin-profile', '/profile', '个人资料'],
    ['admin-site', '/site', '站点设置'],
    ['admin-api-health', '/apis/health', '接口健康'],
    ['admin-embed', '/embed', '嵌入网站'],
  ];
  for (const [size, viewport] of SIZES) {
    const { context, page } = await open(browser, [new URL(p.url).host], viewport);
    // A first visit: a plain sign-in, the account field focused, the standard autocomplete names.
    await page.goto(p.url + '/admin');
    await page.getByRole('form', { name: '登录' }).waitFor();
    await seeText(page.locator('[data-test=login-reason]'), '请使用管理员账户登录');
    assert.equal(await page.getByText('登录已失效').count(), 0, 'no expiry on a first visit');
    await until(() => page.getByLabel('账户').evaluate((el) => el === document.activeElement), 'the account field focused');
    assert.equal(await page.getByLabel('账户').getAttribute('autocomplete'), 'username');
    assert.equal(await page.getByLabel('密码').getAttribute('autocomplete'), 'current-password');
    await check(report, page, 'admin-login', size);
    await signIn(page, p.password);
    for (const [name, route, heading] of pages) {
      await page.goto(`${p.url}/admin#${route}`);
      await page.getByRole('heading', { name: heading, level: 1 }).first().waitFor();
      await check(report, page, name, size);
    }
    // The phone's menu is folded and opens on its button.
    if (viewport === NARROW) {
      const menu = page.getByRole('navigation', { name: '主菜单' });
      assert.equal(await menu.isVisible(), false, 'the menu is folded on a phone');
      await page.getByRole('button', { name: '菜单' }).click();
      await menu.waitFor();
      await shot(page, 'admin-menu-phone');
      assert.deepEqual(page.errors, []);
    }
    // The password card's names for a password manager.
    await page.goto(`${p.url}/admin#/profile`);
    const password = page.getByRole('form', { name: '修改密码' });
    assert.equal(await password.getByLabel('旧密码').getAttribute('autocomplete'), 'current-password');
    assert.equal(await password.getByLabel('新密码', { exact: true }).getAttribute('autocomplete'), 'new-password');
    assert.equal(await password.getByLabel('确认新密码').getAttribute('autocomplete'), 'new-password');
    await context.close();
  }
}

// Keyboard alone at phone width: sign in, open the menu, go to the commands, add one.
async function keyboard(browser, p) {
  const { context, page } = await open(browser, [new URL(p.url).host], NARROW);
  const focused = () => page.evaluate(() => {
    const el = document.activeElement;
    return `${el.tagName.toLowerCase()} ${el.getAttribute('aria-label') || el.textContent.trim() || el.id}`;
  });
  const tabTo = async (pattern, limit = 30) => {
    for (let i = 0; i < limit; i += 1) {
      await page.keyboard.press('Tab');
      if (pattern.test(await focused())) return;
    }
    throw new Error(`no ${pattern} by Tab (last: ${await focused()})`);
  };
  await page.goto(p.url + '/admin');
  await page.getByRole('form', { name: '登录' }).waitFor();
  await until(() => page.getByLabel('账户').evaluate((el) => el === document.activeElement), 'focus on the account');
  await page.keyboard.type('admin');
  await page.keyboard.press('Tab');
  await page.keyboard.type(p.password);
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: '默认消息' }).waitFor();
  await tabTo(/^button .*菜单/);
  await page.keyboard.press('Enter');
  await tabTo(/^a 指令$/);
  await page.keyboard.press('Enter');
  await page.getByRole('heading', { name: '指令', level: 1 }).waitFor();
  await tabTo(/^button 添加指令/);
  await page.keyboard.press('Enter');
  await until(async () => /^input/.test(await focused()), 'focus on the new form');
  await page.keyboard.type('键盘指令');
  await page.keyboard.press('Tab');
  await page.keyboard.type('<b>键盘写的回复</b>');
  await tabTo(/^button 保存/);
  await page.keyboard.press('Enter');
  await seeText(page.locator('[data-test=server-message]'), '添加成功');
  await page.getByRole('heading', { name: '键盘指令' }).waitFor();
  assert.deepEqual(page.errors, []);
  await context.close();
}

async function chat(browser, p, report) {
  for (const [size, viewport] of SIZES) {
    const { context, page } = await open(browser, [new URL(p.url).host, new URL(p.mock).host], viewport);
    await page.goto(p.url + '/');
    await seeText(page.locator('ol.messages'), '你好，我是机器人小助理');
    await page.locator('li.msg.bot .buttons button', { hasText: '菜单' }).first().click();
    await seeText(page.locator('li.msg.bot').last(), '当前功能');
    await check(report, page, 'chat', size);
    await context.close();
  }
}

export default async function (browser, p) {
  const report = [];
  if (p.wizard) {
    await wizard(browser, p.wizard, report);
  } else {
    await chat(browser, p, report);
    await backOffice(browser, p, report);
    await keyboard(browser, p);
  }
  const text = report.join('\n');
  await writeFile(path.join(SCREENSHOTS, `axe-report${p.wizard ? '-wizard' : ''}.txt`), text + '\n');
  console.log(text);
  assert.deepEqual(report.filter((line) => !line.endsWith(': none')), [], 'critical or serious axe findings');
}
