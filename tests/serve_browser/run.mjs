#!/usr/bin/env node
// Browser test of folio serve: a new site is served, a page is opened in headless Chromium, and
// the files behind it are edited as an author would; each change must show in the open page
// without a manual reload.
//
//   node run.mjs FOLIO
//
// Exits 77 (skipped) when Chromium or playwright-core (tests/browser/node_modules) is missing.
// Chromium reaches 127.0.0.1 only: its proxy is this test, which refuses every other request.

import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const WAIT_MS = 15000;

function skip(why) {
  console.log(`SKIP: ${why}`);
  process.exit(77);
}

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir, name);
    try {
      fs.accessSync(p, fs.constants.X_OK);
      return p;
    } catch {}
  }
  return '';
}

const folio = process.argv[2];
if (!folio || !fs.existsSync(folio)) {
  console.error('usage: node run.mjs FOLIO (the folio binary)');
  process.exit(2);
}
const chromium = process.env.CHROMIUM || findOnPath('chromium');
if (!chromium) skip('chromium not found on PATH (nor in env CHROMIUM)');
let playwright;
try {
  const require = createRequire(path.join(here, '..', 'browser', 'package.json'));
  playwright = require('playwright-core');
} catch {
  skip('playwright-core is missing from tests/browser/node_modules (scripts/install-deps --test)');
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'folio-serve-browser-'));
const site = path.join(tmp, 's');
const serveTmp = path.join(tmp, 'tmp');
fs.mkdirSync(serveTmp);
let passed = 0;
let failed = 0;
function check(ok, what) {
  if (ok) {
    passed++;
    console.log(`ok: ${what}`);
  } else {
    failed++;
    console.log(`FAILED: ${what}`);
  }
}
const edit = (rel, fn) => {
  const p = path.join(site, rel);
  const next = fn(fs.readFileSync(p, 'utf8'));
  // As editors save: a new file renamed over the old one.
  fs.writeFileSync(`${p}.tmp~`, next);
  fs.renameSync(`${p}.tmp~`, p);
};

function walk(dir) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((e) =>
    e.isDirectory() ? walk(path.join(dir, e.name)) : [path.join(dir, e.name)]);
}

// Every request that is not for 127.0.0.1 comes here, and is refused.
const proxy = http.createServer((_req, res) => res.writeHead(403).end());
proxy.on('connect', (_req, socket) => socket.end('HTTP/1.1 403 Forbidden\r\n\r\n'));
await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));

let server;
let browser;
try {
  execFileSync(folio, ['new', site], { stdio: 'pipe' });

  // The reload script belongs to serving only.
  const built = path.join(tmp, 'built');
  execFileSync(folio, ['build', '--quiet', '--source', site, '--destination', built], { stdio: 'pipe' });
  check(walk(built).every((f) => !fs.readFileSync(f, 'latin1').includes('__folio')),
    'folio build writes no reload script');

  server = spawn(folio, ['serve', '--source', site, '--port', '0'], {
    env: { ...process.env, TMPDIR: serveTmp }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  server.stdout.on('data', (d) => { output += d; });
  server.stderr.on('data', (d) => { output += d; });
  const address = await new Promise((resolve, reject) => {
    const t = setTimeout(() => reject(new Error(`no address printed: ${output}`)), WAIT_MS);
    const look = () => {
      const m = output.match(/at (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) {
        clearTimeout(t);
        resolve(m[1]);
      } else setTimeout(look, 50);
    };
    look();
  });

  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--proxy-server=http://127.0.0.1:${proxy.address().port}`];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await playwright.chromium.launch({ executablePath: chromium, headless: true, args });
  const page = await browser.newPage();
  const shows = async (text, what) => {
    try {
      await page.waitForFunction((t) => document.body && document.body.innerText.includes(t), text,
        { timeout: WAIT_MS });
      check(true, what);
    } catch {
      check(false, `${what} (the page shows: ${(await page.innerText('body').catch(() => '')).slice(0, 300)})`);
    }
  };

  const post = `${address}blog/2024/01/hello-world/`;
  await page.goto(post);
  await shows('This is the first post', 'the page is served');

  edit('content/blog/hello-world.md', (s) => s.replace('This is the first post', 'Edited while open'));
  await shows('Edited while open', 'an edited content file shows without a manual reload');

  const layout = fs.readFileSync(path.join(site, 'templates/page.html'), 'utf8');
  edit('templates/page.html', (s) => s.replace('<h1>{{ .Title }}</h1>', '<h1>{{ .Title }}{{ if }}</h1>'));
  await shows('templates/page.html:3:', 'a broken layout shows its error with the position');
  const error = await page.innerText('body').catch(() => '');
  check(error.includes('content/blog/hello-world.md') && /\n\s*\^/.test(error),
    'the error names the page and points at the column');

  edit('templates/page.html', () => layout);
  await shows('Edited while open', 'the page comes back when the layout is fixed');

  // A stylesheet is swapped in place: the page keeps its state.
  await page.evaluate(() => { window.folioMarker = 1; });
  edit('static/css/style.css', (s) => `${s}\nh1 { color: rgb(1, 2, 3) }\n`);
  try {
    await page.waitForFunction(() => getComputedStyle(document.querySelector('h1')).color === 'rgb(1, 2, 3)',
      null, { timeout: WAIT_MS });
    check(await page.evaluate(() => window.folioMarker === 1), 'a stylesheet change reloads styles only');
  } catch {
    check(false, 'a stylesheet change reaches the open page');
  }

  fs.rmSync(path.join(site, 'content/blog/hello-world.md'));
  await shows('Page not found', 'a deleted page gives the 404 page');

  await page.goto(`${address}blog/2024/02/second-post/`);
  await shows('A second post', 'the second post is served');
  fs.renameSync(path.join(site, 'content/blog'), path.join(site, 'content/notes'));
  await shows('Page not found', 'renaming its section folder moves the page away');
  await page.goto(`${address}notes/second-post/`);
  await shows('A second post', 'the page is found at its new section');

  server.kill('SIGINT');
  const code = await new Promise((resolve) => server.on('exit', (c) => resolve(c)));
  server = null;
  check(code === 0, 'Ctrl-C stops the preview');
  check(fs.readdirSync(serveTmp).length === 0, 'no temporary folder is left behind');
} catch (e) {
  check(false, `the test ran to its end: ${e.message || e}`);
} finally {
  if (browser) await browser.close().catch(() => {});
  if (server) server.kill('SIGKILL');
  proxy.close();
  fs.rmSync(tmp, { recursive: true, force: true });
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
