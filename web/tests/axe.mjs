// Accessibility checks with axe-core from web/node_modules. The script reaches the page as a
// same-origin file answered from the local copy (the pages' policy allows only their own
// scripts, so an inline copy would be refused), never from the network.
import { createRequire } from 'node:module';

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const PATH = '/__axe__/axe.min.js';
const SERIOUS = new Set(['serious', 'critical']);

// The critical and serious findings on what the page shows now, one line per rule.
export async function axeFindings(page) {
  if (!page.axeRouted) {
    await page.route(`**${PATH}`, (route) => route.fulfill({ path: AXE, contentType: 'text/javascript' }));
    page.axeRouted = true;
  }
  if (!(await page.evaluate(() => !!window.axe))) await page.addScriptTag({ url: PATH });
  const violations = await page.evaluate(async () => (await window.axe.run(document, {
    resultTypes: ['violations'],
  })).violations.map((v) => ({
    id: v.id, impact: v.impact, nodes: v.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary.split('\n')[1]?.trim() || ''}`),
  })));
  return violations.filter((v) => SERIOUS.has(v.impact))
    .map((v) => `${v.impact} ${v.id} (${v.nodes.length}): ${v.nodes.slice(0, 3).join(' | ')}`);
}
