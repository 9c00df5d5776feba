// Bundles the three sites into the folders the server serves, and the chat's embed loader. Each site gets one script and one
// stylesheet whose names carry a content hash (the server lets browsers cache /frontend/ and
// /backend/ for three days), and its index.html, which links them.
import { build } from 'esbuild';
import { existsSync } from 'node:fs';
import { copyFile, mkdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const storage = path.join(here, '..', 'storage');

export const SITES = [
  { name: 'chat', out: path.join(storage, 'web', 'frontend'), base: '/frontend/' },
  { name: 'admin', out: path.join(storage, 'web', 'backend'), base: '/backend/' },
  { name: 'install', out: path.join(storage, 'tools', 'install'), base: '/install/' },
];

async function buildSite(site) {
  const assets = path.join(site.out, 'assets');
  await rm(assets, { recursive: true, force: true });
  await mkdir(assets, { recursive: true });
  const result = await build({
    entryPoints: { app: path.join(here, site.name, 'main.jsx') },
    bundle: true,
    minify: true,
    format: 'esm',
    target: ['es2020', 'chrome100', 'firefox100', 'safari15'],
    outdir: assets,
    entryNames: '[name]-[hash]',
    assetNames: '[name]-[hash]',
    jsx: 'automatic',
    jsxImportSource: 'preact',
    charset: 'utf8',
    legalComments: 'eof',
    metafile: true,
    logLevel: 'warning',
  });
  const files = Object.keys(result.metafile.outputs).map((f) => path.basename(f));
  const script = files.find((f) => f.endsWith('.js'));
  const style = files.find((f) => f.endsWith('.css'));
  const tags = [
    style && `<link rel="stylesheet" href="${site.base}assets/${style}">`,
    `<script type="module" src="${site.base}assets/${script}"></script>`,
  ].filter(Boolean).join('\n');
  const page = await readFile(path.join(here, site.name, 'index.html'), 'utf8');
  await writeFile(path.join(site.out, 'index.html'), page.replace('<!--assets-->', tags));
  return `${site.name}: ${files.join(', ')}`;
}

// The loader other sites include by one line: a classic script at a fixed address (no hash: the
// line must not change), built apart from the chat it opens.
export const LOADER = path.join(storage, 'web', 'frontend', 'embed.js');

async function buildLoader() {
  await build({
    entryPoints: [path.join(here, 'embed', 'loader.js')],
    bundle: true,
    minify: true,
    format: 'iife',
    target: ['es2020', 'chrome100', 'firefox100', 'safari15'],
    outfile: LOADER,
    charset: 'utf8',
    legalComments: 'none',
    logLevel: 'warning',
  });
  // The back office's preview: a stand-in page of an owner's site that includes the loader.
  const frontend = path.dirname(LOADER);
  await build({
    entryPoints: { 'embed-preview': path.join(here, 'embed', 'preview.js') },
    bundle: true,
    minify: true,
    format: 'iife',
    target: ['es2020', 'chrome100', 'firefox100', 'safari15'],
    outdir: frontend,
    charset: 'utf8',
    logLevel: 'warning',
  });
  await copyFile(path.join(here, 'embed', 'preview.html'), path.join(frontend, 'embed-preview.html'));
  const { size } = await stat(LOADER);
  return `embed: embed.js (${size} bytes), embed-preview.html`;
}

const only = process.argv.slice(2);
const wanted = SITES.filter((s) => !only.length || only.includes(s.name));
for (const site of wanted.filter((s) => existsSync(path.join(here, s.name, 'main.jsx')))) {
  console.log(await buildSite(site));
}
if (!only.length || only.includes('embed')) console.log(await buildLoader());
