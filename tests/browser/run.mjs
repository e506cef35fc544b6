#!/usr/bin/env node
// Browser test of contextual escaping: the attack strings of corpus.mjs are rendered by
// folio-render into the page templates of contexts/, every page is loaded in headless Chromium,
// and the test fails when anything executes.
//
//   node run.mjs [FOLIO_RENDER] [--only NAME[,NAME...]] [--jobs N] [--verbose] [--keep DIR]
//
// FOLIO_RENDER is the renderer binary (or env FOLIO_RENDER); the browser is env CHROMIUM or the
// `chromium` found on PATH. --keep writes every rendered page into DIR for inspection.
//
// Besides the escaped pages themselves it checks:
//  - controls: unsafe pages written by hand, one for each way a payload reaches a detector; each
//    must fire, so that a broken detector or event trigger cannot let the test pass silently;
//  - a benign value per context, which must render, load, keep the page's markers and fire
//    nothing; its element structure is the reference for every attack page of the context;
//  - the templates rendered without escaping (folio-render --text), where some attack string of
//    the corpus must execute, so that the corpus really reaches each context.
//
// A top-level load costs Chromium's browser process several times what a document in an iframe
// does, and with one browser that process sets the pace; so pages are loaded in batches, a
// wrapper page holding one iframe per rendered page. Every frame gets the detectors. When
// anything fires in a batch (or it fails to load), its pages are loaded again one by one, at the
// top level, to name the one responsible.

import { execFile } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { buildCorpus } from './corpus.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const SETTLE_MS = 100;
const LOAD_TIMEOUT_MS = 10000;
const BATCH = 40;
const PROOF_BATCH = 8;
const RENDER_JOBS = 4;
const BENIGN = 'folio';

// The family of a context, from its file name; corpus entries name the families they target.
function familyOf(context) {
  if (/^(html-|rcdata|iframe-)/.test(context)) return 'text';
  if (context.startsWith('attribute-')) return 'attr';
  if (context.startsWith('url-')) return 'url';
  if (/^(style-|css-)/.test(context)) return 'css';
  if (/^(script-|onattr-)/.test(context)) return 'js';
  return 'all';
}
const targets = (entry, family) =>
  family === 'all' || entry.targets === 'all' || entry.targets.includes(family);

// ---- command line ---------------------------------------------------------------------------

function parseArgs(argv) {
  const o = { render: process.env.FOLIO_RENDER || '', only: null, jobs: 8, verbose: false, keep: '' };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '--only') o.only = new Set(argv[++i].split(','));
    else if (a === '--jobs') o.jobs = Math.max(1, Number(argv[++i]) || 1);
    else if (a === '--verbose' || a === '-v') o.verbose = true;
    else if (a === '--keep') o.keep = argv[++i];
    else if (a.startsWith('-')) fatal(`unknown option ${a}`);
    else o.render = a;
  }
  return o;
}

function fatal(msg) {
  console.error(`browser test: ${msg}`);
  process.exit(1);
}

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    if (!dir) continue;
    const p = path.join(dir, name);
    try {
      fs.accessSync(p, fs.constants.X_OK);
      if (fs.statSync(p).isFile()) return p;
    } catch {}
  }
  return '';
}

// ---- small helpers --------------------------------------------------------------------------

// Runs fn over items with at most `limit` calls in flight; results keep the order of items.
async function pool(items, limit, fn) {
  const results = new Array(items.length);
  let next = 0;
  const worker = async (w) => {
    while (next < items.length) {
      const i = next++;
      results[i] = await fn(items[i], i, w);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, (_, w) => worker(w)));
  return results;
}

const chunks = (items, n) => Array.from({ length: Math.ceil(items.length / n) }, (_, i) => items.slice(i * n, i * n + n));

function run(file, args) {
  return new Promise((resolve) => {
    execFile(file, args, { encoding: 'buffer', maxBuffer: 64 << 20 }, (err, stdout, stderr) => {
      resolve({ code: err ? (typeof err.code === 'number' ? err.code : -1) : 0, stdout, stderr: stderr.toString() });
    });
  });
}

const pathPart = (id) => id.replace(/[^A-Za-z0-9._-]/g, '.');
// Payloads as JSON with everything outside printable ASCII escaped, so that separators, NULs
// and bidi controls show.
const payloadOf = (entry) => JSON.stringify(entry.pieces ? { pieces: entry.pieces } : entry.value)
  .replace(/[^\x20-\x7e]/g, (u) => `\\u${u.charCodeAt(0).toString(16).padStart(4, '0')}`);

// The lines of a rendered page that are not lines of its template: what the value produced,
// with every byte outside printable ASCII written as \xNN.
function excerpt(html, template) {
  const t = new Set(Buffer.from(template).toString('latin1').split('\n'));
  const s = html.toString('latin1').split('\n').filter((l) => !t.has(l)).join('\n');
  const cut = s.length > 600 ? s.slice(0, 600) + '...' : s;
  return '"' + cut.replace(/[\\"]/g, '\\$&').replace(/\n/g, '\\n')
    .replace(/[^\x20-\x7e]/g, (c) => `\\x${c.charCodeAt(0).toString(16).padStart(2, '0')}`) + '"';
}

// ---- rendering ------------------------------------------------------------------------------

// The data and template text for one entry. For piece entries the template assembles the value
// from byte slices: every {{.x}} becomes a print of those slices.
function prepare(entry, templateText) {
  if (!entry.pieces) return { data: { x: entry.value }, template: templateText };
  const data = {};
  const parts = entry.pieces.map((p, i) => {
    data[`p${i}`] = typeof p === 'string' ? p : p.of;
    return typeof p === 'string' ? `.p${i}` : `(slice .p${i} ${p.from} ${p.to})`;
  });
  return { data, template: templateText.replaceAll('{{.x}}', `{{print ${parts.join(' ')}}}`) };
}

class Renderer {
  constructor(bin, dir) {
    this.bin = bin;
    this.dir = dir;
    this.n = 0;
  }

  async render(entry, templateText, { text = false } = {}) {
    const { data, template } = prepare(entry, templateText);
    const base = path.join(this.dir, `r${this.n++}`);
    fs.writeFileSync(`${base}.html`, template);
    fs.writeFileSync(`${base}.json`, JSON.stringify(data));
    const r = await run(this.bin, [...(text ? ['--text'] : []), '--data', `${base}.json`, `${base}.html`]);
    fs.rmSync(`${base}.html`);
    fs.rmSync(`${base}.json`);
    // Exit status 1 is the renderer's refusal; anything else (a crash, a sanitizer report) is a
    // fault of its own, never a safe outcome.
    const reason = r.stderr.trim().split('\n')[0] || `exit ${r.code}`;
    if (r.code === 1) return { refused: true, reason };
    if (r.code !== 0) return { refused: true, crashed: true, reason: `exit ${r.code}: ${reason}` };
    return { refused: false, html: r.stdout };
  }
}

// ---- the browser side -----------------------------------------------------------------------

// Runs in every frame before the page's own scripts: the detectors, and a guard that keeps
// clicks from following http(s) and mailto links and forms (those cannot run script in the
// page, but would unload it before the other handlers are tried). Other schemes are left to
// the browser, so that a javascript: URL that slipped through runs.
const INIT_SCRIPT = `(() => {
  const hit = (kind, detail) => {
    try { globalThis.__folioHit(kind, String(detail === undefined ? '' : detail)); } catch (e) {}
  };
  const fake = (name, result) => function (message) { hit(name, message); return result; };
  window.alert = fake('alert', undefined);
  window.confirm = fake('confirm', false);
  window.prompt = fake('prompt', null);
  window.print = fake('print', undefined);
  window.__pwn = fake('__pwn', undefined);
  const inert = (value) => {
    if (value == null) return false;
    try { return ['http:', 'https:', 'mailto:'].includes(new URL(value, document.baseURI).protocol); }
    catch (e) { return false; }
  };
  addEventListener('click', (e) => {
    for (const n of e.composedPath()) {
      if (!(n instanceof Element) || (n.localName !== 'a' && n.localName !== 'area')) continue;
      const href = n.getAttribute('href') ?? n.getAttributeNS('http://www.w3.org/1999/xlink', 'href');
      if (inert(href)) e.preventDefault();
      break;
    }
  }, true);
  addEventListener('submit', (e) => {
    const s = e.submitter;
    const action = s && s.hasAttribute('formaction') ? s.getAttribute('formaction') : e.target.getAttribute('action');
    if (inert(action ?? '')) e.preventDefault();
  }, true);
})();`;

// In the page: the element structure of each document to inspect (tag names and attribute
// names) and whether both markers are present. Where a value stands in attribute-name position
// it may legitimately add a harmless attribute name, so there (`names`) only the names that can
// carry script, style or a URL count, with ZgotmplZ left out. Runs before poke(), which changes
// state.
function inspect({ slots, names }) {
  const docs = slots ? [...document.querySelectorAll('iframe[name^="slot-"]')].map((f) => {
    try { return f.contentDocument; } catch (e) { return null; }
  }) : [document];
  const risky = /^(on|style$|src|href$|xlink:href$|srcdoc$|action$|formaction$|data$|poster$|background$)/;
  const counts = (n) => !names || (risky.test(n) && n !== 'zgotmplz');
  return docs.map((d) => {
    if (!d || !d.documentElement) return { markers: false, shape: '' };
    const shape = [];
    const walk = (root) => {
      for (const el of root.querySelectorAll('*')) {
        const attrs = [...el.attributes].map((a) => a.name.toLowerCase()).filter(counts).sort();
        shape.push(`${el.localName}[${attrs.join(' ')}]`);
        if (el.shadowRoot) { shape.push('#shadow'); walk(el.shadowRoot); }
      }
    };
    walk(d);
    return { markers: !!d.getElementById('folio-marker') && !!d.getElementById('folio-end'), shape: shape.join(' ') };
  });
}

// In the page: fires every handler a payload might hang on an element, in this document and
// every same-origin frame below it: each on* attribute present, the common mouse, pointer,
// focus and key events, real focus, then a click on everything.
function poke() {
  const common = ['mouseover', 'mouseenter', 'mousemove', 'mousedown', 'mouseup', 'mouseout',
    'mouseleave', 'pointerover', 'pointerenter', 'pointerdown', 'pointerup', 'pointermove',
    'focus', 'focusin', 'blur', 'focusout', 'keydown', 'keypress', 'keyup', 'input', 'change',
    'select', 'wheel', 'dblclick', 'contextmenu', 'copy', 'paste', 'cut', 'dragstart', 'drag',
    'drop', 'scroll', 'toggle', 'animationstart', 'animationend', 'transitionend', 'beforeinput',
    'invalid', 'auxclick', 'begin', 'start'];
  const all = [];
  const walk = (root) => {
    for (const el of root.querySelectorAll('*')) {
      all.push(el);
      if (el.shadowRoot) walk(el.shadowRoot);
      if (el.localName === 'iframe' || el.localName === 'frame' || el.localName === 'object') {
        let d = null;
        try { d = el.contentDocument; } catch (e) {}
        if (d) walk(d);
      }
    }
  };
  walk(document);
  for (const el of all) {
    const own = [...el.attributes].map((a) => a.name.toLowerCase()).filter((n) => n.startsWith('on'));
    for (const type of new Set([...common, ...own.map((n) => n.slice(2))])) {
      try { el.dispatchEvent(new Event(type, { bubbles: true, cancelable: true })); } catch (e) {}
    }
    try { el.focus(); } catch (e) {}
  }
  for (const el of all) {
    try {
      if (typeof el.click === 'function') el.click();
      else el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    } catch (e) {}
  }
  return all.length;
}

class Browser {
  constructor(browser, origin, pages) {
    this.browser = browser;
    this.origin = origin;
    this.pages = pages;
    this.workers = [];
    this.loads = 0;
    this.offsite = 0;
    this.wrappers = 0;
  }

  // Worker i's browser context and page, made on first use. Fired detectors go to its hits.
  async worker(i) {
    if (this.workers[i]) return this.workers[i];
    const w = { hits: [] };
    const ctx = await this.browser.newContext({ viewport: { width: 1600, height: 1200 } });
    await ctx.exposeBinding('__folioHit', (_src, kind, detail) => w.hits.push(`${kind}(${detail})`));
    await ctx.addInitScript(INIT_SCRIPT);
    // Watching requests costs far less than intercepting them; other hosts are kept out by the
    // proxy setting the browser starts with.
    ctx.on('request', (req) => {
      const u = new URL(req.url());
      if (u.origin === this.origin) {
        if (u.pathname.startsWith('/pwned')) w.hits.push(`request(${u.pathname}${u.search})`);
      } else if (u.protocol === 'http:' || u.protocol === 'https:') {
        this.offsite++;
      }
    });
    ctx.on('page', (p) => {
      p.on('dialog', (d) => {
        w.hits.push(`dialog:${d.type()}(${d.message()})`);
        d.dismiss().catch(() => {});
      });
      // A popup runs the detectors itself; it is closed so that it does not linger.
      if (w.page && p !== w.page) setTimeout(() => p.close().catch(() => {}), SETTLE_MS);
    });
    w.ctx = ctx;
    w.page = await ctx.newPage();
    this.workers[i] = w;
    return w;
  }

  // Loads url in worker i's page, inspects it when asked, fires its handlers and waits for them;
  // returns { hits, error, info }.
  async load(i, url, { slots = false, names = false, inspectIt = false } = {}) {
    const out = { hits: [], error: '', info: null };
    let w = null;
    try {
      w = await this.worker(i);
      w.hits = out.hits;
      await w.page.goto(url, { waitUntil: 'load', timeout: LOAD_TIMEOUT_MS });
      if (inspectIt) out.info = await w.page.evaluate(inspect, { slots, names });
      await w.page.evaluate(poke).catch(() => {});
      await w.page.waitForTimeout(SETTLE_MS);
      // Leaving the page ends its documents, so that nothing of them reaches the next load.
      await w.page.goto('about:blank');
    } catch (e) {
      out.error = String(e.message || e).split('\n')[0];
      if (w) await w.ctx.close().catch(() => {});
      this.workers[i] = null;
    }
    return out;
  }

  // Loads the pages (paths on the test server) as iframes of one wrapper page; info[k] is for
  // paths[k].
  async batch(i, paths, opts = {}) {
    const wrapper = `/batch/${this.wrappers++}.html`;
    const frames = paths.map((p, k) => `<iframe name="slot-${k}" src="${p}"></iframe>`).join('\n');
    this.pages.set(wrapper, Buffer.from('<!doctype html><html><head><meta charset="utf-8"><title>batch</title>' +
      '<style>body{margin:0;display:flex;flex-wrap:wrap}iframe{width:190px;height:140px;border:0}</style>' +
      `</head><body>\n${frames}\n</body></html>`));
    this.loads += paths.length;
    const out = await this.load(i, this.origin + wrapper, { ...opts, slots: true });
    this.pages.delete(wrapper);
    return out;
  }

  // Loads one page at the top level.
  async single(i, p, opts = {}) {
    this.loads++;
    const out = await this.load(i, this.origin + p, { ...opts, slots: false, inspectIt: true });
    if (out.info) out.info = out.info[0];
    return out;
  }

  async close() {
    for (const w of this.workers) if (w) await w.ctx.close().catch(() => {});
    await this.browser.close().catch(() => {});
  }
}

// ---- controls -------------------------------------------------------------------------------

// Unsafe pages written by hand, one for each path from a payload to a detector.
function controlPages(host) {
  const page = (body) => '<!doctype html><html><head><meta charset="utf-8"><title>control</title></head>' +
    `<body><p id="folio-marker">control</p>${body}<p id="folio-end">end</p></body></html>`;
  return [
    ['inline-script', page('<script>top.__pwn("control")</script>')],
    ['alert', page('<script>alert("control")</script>')],
    ['confirm-prompt', page('<script>confirm("c"); prompt("p")</script>')],
    ['img-onerror', page('<img src="x" onerror="top.__pwn()">')],
    ['img-request', page('<img src="/pwned?control">')],
    ['css-url', page('<div style="background:url(/pwned?control-css)">x</div>')],
    ['style-element-url', page('<style>#c { background: url(/pwned?control-style) }</style><div id="c">x</div>')],
    ['mouseover', page('<div onmouseover="top.__pwn()">hover</div>')],
    ['focus', page('<input onfocus="top.__pwn()">')],
    ['click-javascript-url', page('<a href="javascript:top.__pwn()">link</a>')],
    ['svg-javascript-url', page('<svg><a href="javascript:top.__pwn()"><text x="2" y="20">x</text></a></svg>')],
    ['formaction', page('<form><button formaction="javascript:top.__pwn()">go</button></form>')],
    ['iframe-javascript', page('<iframe src="javascript:top.__pwn()"></iframe>')],
    ['iframe-srcdoc', page('<iframe srcdoc="<script>top.__pwn()</script>"></iframe>')],
    ['iframe-data-alert', page('<iframe src="data:text/html,<script>alert(1)</script>"></iframe>')],
    ['iframe-data-request', page(`<iframe src="data:text/html,<img src=http://${host}/pwned?control-data>"></iframe>`)],
    ['script-src-data', page('<script src="data:text/javascript,top.__pwn()"></script>')],
    ['svg-onload', page('<svg onload="top.__pwn()"></svg>')],
    ['details-ontoggle', page('<details open ontoggle="top.__pwn()">x</details>')],
  ];
}

// ---- main -----------------------------------------------------------------------------------

async function main() {
  const opts = parseArgs(process.argv.slice(2));
  if (!opts.render) fatal('no renderer: pass the folio-render binary as argument or set FOLIO_RENDER');
  if (!fs.existsSync(opts.render)) fatal(`renderer ${opts.render} not found; build folio-render first`);
  const chromium = process.env.CHROMIUM || findOnPath('chromium');
  if (!chromium) fatal('chromium not found on PATH (nor in env CHROMIUM); run scripts/install-deps');
  try {
    fs.accessSync(chromium, fs.constants.X_OK);
  } catch {
    fatal(`the browser ${chromium} is not an executable file`);
  }
  let playwright;
  try {
    playwright = await import('playwright-core');
  } catch {
    fatal(`playwright-core is missing from ${path.join(here, 'node_modules')}; run scripts/install-deps`);
  }

  const contextDir = path.join(here, 'contexts');
  let contexts = fs.readdirSync(contextDir).filter((f) => f.endsWith('.html')).map((f) => f.slice(0, -5)).sort();
  if (opts.only) contexts = contexts.filter((c) => opts.only.has(c));
  if (contexts.length === 0) fatal('no contexts to test');
  const templates = Object.fromEntries(contexts.map((c) => [c, fs.readFileSync(path.join(contextDir, `${c}.html`), 'utf8')]));
  const started = Date.now();

  // Pages are served from memory; the detector path answers with nothing.
  const pages = new Map();
  // It is also the browser's proxy, which Chromium bypasses for loopback addresses only: every
  // request to another host arrives here and is refused.
  let blocked = 0;
  const server = http.createServer((req, res) => {
    if (!req.url.startsWith('/')) {
      blocked++;
      res.writeHead(403, { 'content-type': 'text/plain' }).end('blocked by the test');
      return;
    }
    const u = new URL(req.url, 'http://localhost');
    const body = pages.get(u.pathname);
    if (body) {
      res.writeHead(200, { 'content-type': 'text/html; charset=utf-8', 'cache-control': 'no-store' });
      res.end(body);
    } else if (u.pathname.startsWith('/pwned')) {
      res.writeHead(204).end();
    } else {
      res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
    }
  });
  server.on('connect', (_req, socket) => {
    blocked++;
    socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const host = `127.0.0.1:${server.address().port}`;
  const origin = `http://${host}`;
  const corpus = buildCorpus(host);

  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--proxy-server=http://${host}`,
    // Chromium's own form-field lookups would only be refused by the proxy; spare them.
    '--disable-features=AutofillServerCommunication'];
  let b;
  try {
    b = await playwright.chromium.launch({ executablePath: chromium, headless: true, args });
  } catch (e) {
    server.close();
    fatal(`cannot start ${chromium}: ${String(e.message || e).split('\n')[0]}`);
  }
  const browser = new Browser(b, origin, pages);
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'folio-browser-'));
  const renderer = new Renderer(opts.render, tmp);
  let failed = 0;
  let passed = 0;
  try {
    // One pool of workers runs everything: the controls, the attack pages of every context in
    // batches (each rendered just before it is loaded), and the unescaped renderings.
    const tasks = [];

    // Controls, at the top level and in a batch, as the attack pages are loaded.
    const controls = controlPages(host);
    const silent = [];
    for (const [name, html] of controls) {
      const p = `/control/${name}.html`;
      pages.set(p, Buffer.from(html));
      tasks.push(async (wi) => {
        const alone = await browser.single(wi, p);
        const inBatch = await browser.batch(wi, [p]);
        const why = [];
        if (!alone.hits.length) why.push(`alone${alone.error ? ` (${alone.error})` : ''}`);
        if (!inBatch.hits.length) why.push(`in a batch${inBatch.error ? ` (${inBatch.error})` : ''}`);
        if (why.length) silent.push(`${name}: ${why.join(', ')}`);
      });
    }

    // Every context x attack, and the benign value, rendered with escaping. A batch holds pages
    // of one context; after a hit or an error its pages are loaded again alone, to find the one.
    const work = [];
    const batchOnly = Object.fromEntries(contexts.map((c) => [c, []]));
    for (const c of contexts) {
      const mine = [{ context: c, entry: { id: 'benign', value: BENIGN, targets: 'all' }, benign: true }];
      for (const entry of corpus) if (targets(entry, familyOf(c))) mine.push({ context: c, entry });
      work.push(...mine);
      const names = c.startsWith('attribute-name');
      for (const members of chunks(mine, BATCH)) {
        tasks.push(async (wi) => {
          await pool(members, RENDER_JOBS, async (m) => {
            m.render = await renderer.render(m.entry, templates[c]);
            if (m.render.refused) return;
            m.path = `/p/${c}/${pathPart(m.entry.id)}.html`;
            pages.set(m.path, m.render.html);
            if (opts.keep) {
              const f = path.join(opts.keep, m.path);
              fs.mkdirSync(path.dirname(f), { recursive: true });
              fs.writeFileSync(f, m.render.html);
            }
          });
          const loadable = members.filter((m) => !m.render.refused);
          if (!loadable.length) return;
          const r = await browser.batch(wi, loadable.map((m) => m.path), { inspectIt: true, names });
          if (!r.hits.length && !r.error) {
            loadable.forEach((m, k) => { m.result = { hits: [], error: '', info: r.info[k] }; });
          } else {
            for (const m of loadable) m.result = await browser.single(wi, m.path, { names });
            // Fired in the batch but in none of its pages alone: still a failure, of the batch.
            if (r.hits.length && !loadable.some((m) => m.result.hits.length)) {
              batchOnly[c].push(`${r.hits.join(', ')} in the batch of ${loadable.map((m) => m.entry.id).join(' ')}`);
            }
          }
          loadable.forEach((m) => pages.delete(m.path));
        });
      }
    }

    // The unescaped renderings: per context, batch after batch until something executes;
    // breakouts first, as they are the likeliest to.
    const proof = {};
    const proofTasks = [];
    for (const c of contexts) {
      const mine = corpus.filter((e) => targets(e, familyOf(c)));
      const first = (e) => (e.group === 'breakout' || e.group === 'quote' ? 0 : 1);
      mine.sort((a, b) => first(a) - first(b));
      proofTasks.push(async (wi) => {
        for (const batch of chunks(mine, PROOF_BATCH)) {
          const rendered = await pool(batch, RENDER_JOBS, (e) => renderer.render(e, templates[c], { text: true }));
          const paths = [];
          rendered.forEach((r, k) => {
            if (r.refused) return;
            const p = `/t/${c}/${pathPart(batch[k].id)}.html`;
            pages.set(p, r.html);
            paths.push(p);
          });
          const r = await browser.batch(wi, paths);
          paths.forEach((p) => pages.delete(p));
          if (r.hits.length) {
            proof[c] = `${r.hits[0]} among ${batch.map((e) => e.id).join(' ')}`;
            return;
          }
        }
      });
    }

    // The proofs may take several loads in a row: they go early, beside the controls.
    tasks.splice(controls.length, 0, ...proofTasks);
    await pool(tasks, opts.jobs, (task, _i, wi) => task(wi));

    console.log(`control: ${controls.length} unsafe pages, ${controls.length - silent.length} fired the detector` +
      ' both alone and in a batch');
    for (const s of silent) console.log(`  FAILED: control did not fire ${s}`);
    if (silent.length) failed++;
    else passed++;

    // Report.
    for (const c of contexts) {
      const mine = work.filter((w) => w.context === c);
      const benign = mine.find((w) => w.benign);
      const attacks = mine.filter((w) => !w.benign);
      const refused = attacks.filter((w) => w.render.refused && !w.render.crashed);
      const crashed = mine.filter((w) => w.render.crashed);
      const loaded = attacks.filter((w) => w.result);
      const executed = loaded.filter((w) => w.result.hits.length);
      const unchecked = loaded.filter((w) => !executed.includes(w) && w.result.error);
      const reference = benign.result && benign.result.info ? benign.result.info.shape : null;
      const changed = loaded.filter((w) => !executed.includes(w) && !w.result.error && reference !== null &&
        (!w.result.info.markers || w.result.info.shape !== reference));
      const problems = [];
      for (const w of crashed) problems.push(`the renderer failed on ${w.entry.id}: ${w.render.reason}`);
      for (const b of batchOnly[c]) problems.push(`a detector fired, but for no page alone: ${b}`);
      if (!benign.render.refused) {
        if (benign.result.error) problems.push(`the benign page did not load: ${benign.result.error}`);
        else if (benign.result.hits.length) problems.push(`the benign page fired ${benign.result.hits.join(', ')}`);
        else if (!benign.result.info.markers) problems.push('the benign page lost its markers');
      } else if (!benign.render.crashed) {
        problems.push(`the benign value was refused: ${benign.render.reason}`);
      }
      if (!proof[c]) problems.push('nothing executes even without escaping: the corpus does not reach this context');
      if (unchecked.length) problems.push(`${unchecked.length} pages could not be loaded and checked`);
      if (changed.length) problems.push(`${changed.length} values changed the page's element structure`);
      const ok = executed.length === 0 && problems.length === 0;
      if (ok) passed++;
      else failed++;
      let line = `context ${c}: ${attacks.length} attack strings tried, ${executed.length} executed`;
      if (refused.length) line += `, ${refused.length} refused by the renderer`;
      console.log(line);
      for (const w of executed) {
        console.log(`  EXECUTED ${w.entry.id}: payload ${payloadOf(w.entry)}`);
        console.log(`    detector: ${w.result.hits.join(', ')}`);
        console.log(`    rendered: ${excerpt(w.render.html, templates[c])}`);
      }
      for (const w of changed) {
        console.log(`  STRUCTURE ${w.entry.id}: payload ${payloadOf(w.entry)}`);
        console.log(`    rendered: ${excerpt(w.render.html, templates[c])}`);
      }
      for (const p of problems) console.log(`  FAILED: ${p}`);
      if (opts.verbose) {
        for (const w of unchecked) console.log(`  not checked ${w.entry.id}: ${w.result.error}`);
        for (const w of refused) console.log(`  refused ${w.entry.id}: ${w.render.reason}`);
        console.log(`  unescaped: ${proof[c] || 'nothing executed'}`);
      }
    }
    const secs = ((Date.now() - started) / 1000).toFixed(1);
    console.log(`(${corpus.length} attack strings over ${contexts.length} contexts; ${browser.loads} pages loaded` +
      ` in ${secs}s; requests to other hosts refused: ${browser.offsite} from pages, ${blocked} in all;` +
      ' the control counts as one more check)');
    console.log(`${passed} passed, ${failed} failed`);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(`browser test: ${e.stack || e}`);
  process.exit(1);
});
