// node peer-render.mjs ELEVENTY_HOME ENGINE TEMPLATE DATA REPEAT WARMUP OUT
// node peer-render.mjs ELEVENTY_HOME --versions
//
// Renders TEMPLATE (Liquid or Nunjucks, ENGINE "liquid" or "nunjucks") with the JSON document DATA
// through the engine's public API, as Eleventy's install in ELEVENTY_HOME has it, and writes
// the page to OUT. After WARMUP renders (the JIT's turn) it times REPEAT more and prints one line
// on stderr in folio-render's form: "render: n=R median_ms=X min_ms=Y max_ms=Z load_ms=L
// parse_ms=P". Reading the data and compiling the template are not in the renders' times.
import { readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

const [home, engine, templateFile, dataFile, repeatArg, warmupArg, outFile] =
  process.argv.slice(2);
const require = createRequire(join(home, 'package.json'));
const version = (name) =>
  JSON.parse(readFileSync(join(home, 'node_modules', name, 'package.json'), 'utf8')).version;

if (engine === '--versions') {
  console.log(`node ${process.versions.node} liquidjs ${version('liquidjs')} ` +
              `nunjucks ${version('nunjucks')} @11ty/eleventy ${version('@11ty/eleventy')}`);
  process.exit(0);
}

const repeat = Number(repeatArg);
const warmup = Number(warmupArg);
if (!outFile || !(repeat >= 1) || !(warmup >= 0)) {
  console.error('usage: peer-render.mjs ELEVENTY_HOME liquid|nunjucks TEMPLATE DATA REPEAT WARMUP OUT');
  process.exit(2);
}

const ms = (start) => Number(process.hrtime.bigint() - start) / 1e6;

let t = process.hrtime.bigint();
const data = JSON.parse(readFileSync(dataFile, 'utf8'));
const loadMs = ms(t);

// Both escape every value they write, as folio's HTML templates do.
const source = readFileSync(templateFile, 'utf8');
t = process.hrtime.bigint();
let render;
if (engine === 'liquid') {
  const { Liquid } = require('liquidjs');
  const liquid = new Liquid({ outputEscape: 'escape' });
  const parsed = liquid.parse(source, templateFile);
  render = () => liquid.renderSync(parsed, data);
} else if (engine === 'nunjucks') {
  const nunjucks = require('nunjucks');
  const env = new nunjucks.Environment(null, { autoescape: true });
  const compiled = nunjucks.compile(source, env, templateFile, true);
  render = () => compiled.render(data);
} else {
  console.error(`unknown engine ${engine}`);
  process.exit(2);
}
const parseMs = ms(t);

const page = render();
for (let k = 0; k < warmup; ++k) render();
const times = [];
let last = '';
for (let k = 0; k < repeat; ++k) {
  const start = process.hrtime.bigint();
  last = render();
  times.push(ms(start));
}
// A render that gave another page than the first would make its time meaningless.
if (last !== page) {
  console.error(`${engine}: the timed renders made another page than the first`);
  process.exit(1);
}
writeFileSync(outFile, page);

times.sort((a, b) => a - b);
const n = times.length;
const median = n % 2 ? times[(n - 1) / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
const f = (x) => x.toFixed(3);
console.error(`render: n=${n} median_ms=${f(median)} min_ms=${f(times[0])} ` +
              `max_ms=${f(times[n - 1])} load_ms=${f(loadMs)} parse_ms=${f(parseMs)}`);
