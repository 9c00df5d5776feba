// Drives the chat of a running server in Debian's Chromium at phone width: for each custom API
// named on the command line (each answers one 100 KB reply without a blank), the time from
// sending its command to the reply laid out, then the time from a reload to the kept
// conversation laid out; medians of ROUNDS fresh contexts.
//   node bench/long_reply.mjs URL COMMAND...
import { chromium } from '../web/node_modules/playwright-core/index.mjs';

const [url, ...commands] = process.argv.slice(2);
const ROUNDS = Number(process.env.ROUNDS || 3);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The page's clock once the last message has been laid out and painted.
const settled = (page) => page.evaluate(() => new Promise((resolve) => {
  requestAnimationFrame(() => setTimeout(() => resolve(performance.now()), 0));
}));

async function round(browser, command) {
  const context = await browser.newContext({ viewport: { width: 360, height: 740 }, isMobile: true, hasTouch: true });
  context.setDefaultTimeout(300000);
  const page = await context.newPage();
  await page.goto(url + '/');
  await page.locator('li.msg.bot').first().waitFor();
  const before = await page.locator('li.msg').count();
  const box = page.getByLabel('消息');
  await box.fill(command);
  const sent = await page.evaluate(() => performance.now());
  await box.press('Enter');
  await page.locator('li.msg').nth(before + 1).locator('.reply').waitFor();
  const reply = (await settled(page)) - sent;
  await page.reload();
  await page.locator('li.msg').nth(before + 1).waitFor();
  const reload = await settled(page);
  const kept = await page.evaluate(() => new TextEncoder().encode(localStorage.getItem('zv-chat:v1')).length);
  await context.close();
  return { reply, reload, kept };
}

const browser = await chromium.launch({
  executablePath: process.env.ZV_CHROMIUM || '/usr/lib/chromium/chromium',
  args: ['--headless=new', '--no-sandbox', '--disable-gpu', '--disable-dev-shm-usage'],
});
try {
  for (const command of commands) {
    const runs = [];
    for (let i = 0; i < ROUNDS; i += 1) runs.push(await round(browser, command));
    const ms = (key) => `${Math.round(median(runs.map((r) => r[key])))} ms`;
    console.log(`${command.padEnd(14)} reply ${ms('reply').padStart(9)}   reload ${ms('reload').padStart(9)}` +
      `   kept ${median(runs.map((r) => r.kept))} B`);
  }
} finally {
  await browser.close();
}
