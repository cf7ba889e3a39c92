// Speed of the WebAssembly build against the native program on the same
// machine: the whole run of trimaze-node.js and of the native binary, the
// maze and its SVG made by the page's module in headless Chromium, and the
// time from a change of the point source until a page-sized maze is shown.
// Median and minimum of several runs each; not part of the test suite.
//   NODE_PATH=build/node_modules node web/bench.js build/trimaze build/web [runs]
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [native, web] = process.argv.slice(2, 4).map((p) => path.resolve(p));
const runs = Number(process.argv[4] || 5);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'trimaze-bench-'));

function stats(times) {
  const t = [...times].sort((a, b) => a - b);
  return { median: t[Math.floor(t.length / 2)], min: t[0] };
}

function timeOnce(cmd, args) {
  const t0 = process.hrtime.bigint();
  execFileSync(cmd, args, { cwd: work, stdio: 'ignore' });
  return Number(process.hrtime.bigint() - t0) / 1e6;
}

// Runs the two alternately, so that the shared machine's load falls on both
// alike; returns the statistics of each.
async function timeAlternately(first, second) {
  const a = [], b = [];
  for (let i = 0; i < runs; ++i) {
    a.push(await first());
    b.push(await second());
  }
  return [stats(a), stats(b)];
}

function row(name, s, base) {
  const ratio = base ? `  ${(s.median / base.median).toFixed(2)}x native` : '';
  console.log(`${name.padEnd(44)} median ${s.median.toFixed(1).padStart(8)} ms  min ${s.min.toFixed(1).padStart(8)} ms${ratio}`);
}

const grids = [
  ['100,000-point grid', ['-d', '1', '-u', '399', '249']],
  ['100,001-point rings', ['-d', '1', '-c', '100', '1000']],
];

async function main() {
  console.log(`${os.cpus()[0].model}, ${os.cpus().length} cores; ${runs} runs each\n`);
  const nodeScript = path.join(web, 'trimaze-node.js');
  for (const [name, args] of grids) {
    const [base, node] = await timeAlternately(
      () => timeOnce(native, [...args, '-o', 'maze.ps']),
      () => timeOnce(process.execPath, [nodeScript, ...args, '-o', 'maze.ps']));
    row(`${name}: native, PostScript`, base);
    row(`${name}: node trimaze-node.js`, node, base);
  }
  row('node trimaze-node.js --version (start-up)', (await timeAlternately(
    () => timeOnce(process.execPath, [nodeScript, '--version']), () => 0))[0]);

  const flags = ['--headless=new', '--disable-gpu'];
  if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', args: flags });
  try {
    const page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    await page.goto('file://' + path.join(web, 'site', 'index.html'));
    await page.waitForFunction(() => document.body.dataset.made, { timeout: 60000 });

    // Sets the first point source and the seed, chooses the source's kind
    // (which makes the maze at once), and returns the milliseconds until the
    // maze's image is decoded and the worker's own time for making the maze
    // and its SVG.
    async function clickToMaze(kind, a, b) {
      return page.evaluate(async (kind, a, b) => {
        const row = document.querySelector('#sources .source');
        row.querySelector('select').value = kind;
        const inputs = row.querySelectorAll('input');
        inputs[0].value = a;
        inputs[1].value = b;
        document.getElementById('seed').value = '1';
        const before = document.body.dataset.made;
        const img = document.getElementById('maze');
        const t0 = performance.now();
        row.querySelector('select').onchange();
        await new Promise((resolve) => {
          const poll = () => (document.body.dataset.made !== before ? resolve() : setTimeout(poll, 1));
          poll();
        });
        await img.decode();
        const shown = performance.now() - t0;
        const worker = Number(/made in (\d+)/.exec(document.getElementById('progress').textContent)[1]);
        return { shown, worker };
      }, kind, a, b);
    }

    for (const [name, args] of grids) {
      const [kind, a, b] = args.slice(2);
      const [base, shown] = await timeAlternately(
        () => timeOnce(native, [...args, '-o', 'maze.svg']),
        async () => (await clickToMaze(kind, a, b)).shown);
      row(`${name}: native, SVG`, base);
      row(`${name}: Chromium, click to maze shown`, shown, base);
    }
    const pageSized = [];
    await clickToMaze('-t', '22', '28');  // warm-up
    for (let i = 0; i < runs * 2; ++i) pageSized.push((await clickToMaze('-t', '22', '28')).shown);
    row('page-sized maze (-t 22 28): click to shown', stats(pageSized));
  } finally {
    await browser.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
