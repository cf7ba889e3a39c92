// The page in headless Chromium, driven through the DevTools protocol: it
// loads without console errors, names every control on screen and shows no
// hidden one, makes the maze of a command line again as a count is typed
// (no button), shows the route when the goal is clicked in the colours of
// the downloaded page, changes the command line with the size chosen,
// downloads the program's bytes under the maze's name (a book too), refuses
// a PNG the program would refuse, offers the carvings, loops and end
// options, says a bad value's fault beside its control with the old maze
// cleared, offers cells for a shape, and shows the maze at desktop and phone
// widths, scrolled into view on a phone.
//   node browser_test.js NATIVE_TRIMAZE SITE_DIR SOURCE_DIR
const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

const [native, site, source] = process.argv.slice(2).map((p) => path.resolve(p));
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'trimaze-browser-'));

// What the program writes for args into a fresh folder holding the given
// input files: { name: bytes }, inputs left out.
function cli(args, inputs = []) {
  const dir = fs.mkdtempSync(path.join(work, 'cli-'));
  for (const f of inputs) fs.copyFileSync(f, path.join(dir, path.basename(f)));
  execFileSync(native, args, { cwd: dir, stdio: ['ignore', 'ignore', 'ignore'] });
  const files = {};
  for (const f of fs.readdirSync(dir))
    if (!inputs.some((i) => path.basename(i) === f)) files[f] = fs.readFileSync(path.join(dir, f));
  return files;
}

// Counts screenshot pixels for which test(r, g, b, x, y) holds (x, y in
// the page's pixels), inside the viewport element, by decoding the
// screenshot in the page: { n, box }, or n alone when countOnly.
async function countPixels(page, test, countOnly = false) {
  const png = await page.screenshot({ encoding: 'base64' });
  return page.evaluate(async (png, testSource) => {
    const pick = new Function('r', 'g', 'b', 'x', 'y', 'return ' + testSource);
    const img = new Image();
    img.src = 'data:image/png;base64,' + png;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.width;
    c.height = img.height;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const r = document.getElementById('viewport').getBoundingClientRect();
    const scale = img.width / window.innerWidth;
    const data = ctx.getImageData(r.left * scale, r.top * scale, r.width * scale, r.height * scale).data;
    let n = 0;
    const box = { left: Infinity, right: -Infinity, top: Infinity, bottom: -Infinity };
    const w = Math.round(r.width * scale);
    for (let i = 0; i < data.length; i += 4) {
      const x = r.left + ((i / 4) % w) / scale, y = r.top + Math.floor(i / 4 / w) / scale;
      if (!pick(data[i], data[i + 1], data[i + 2], x, y)) continue;
      ++n;
      box.left = Math.min(box.left, x);
      box.right = Math.max(box.right, x);
      box.top = Math.min(box.top, y);
      box.bottom = Math.max(box.bottom, y);
    }
    return { n, box };
  }, png, test).then((found) => (countOnly ? found.n : found));
}

let page;
const errors = [];  // the page's console errors and uncaught exceptions

// The SVG the page shows.
async function shownSvg() {
  return page.evaluate(async () =>
    new TextDecoder().decode(await (await fetch(document.getElementById('maze').src)).arrayBuffer()));
}

async function made(page, before) {
  await page.waitForFunction((b) => document.body.dataset.made !== b, { timeout: 20000 }, before);
}

// Waits until the page has begun the make of command and finished it
// (made or failed): typed values are made once typing pauses.
async function settled(command) {
  await page.waitForFunction((c) => {
    const d = document.body.dataset;
    return document.getElementById('command').textContent === c && (d.made === d.asked || d.failed === d.asked);
  }, { timeout: 20000 }, command);
}

// Controls and labels that are hidden but shown all the same.
async function hiddenShown() {
  return page.evaluate(() => {
    for (const d of document.querySelectorAll('#controls details')) d.open = true;
    const shown = Array.from(document.querySelectorAll('#controls [hidden]'))
      .filter((e) => getComputedStyle(e).display !== 'none' || e.getClientRects().length > 0)
      .map((e) => e.outerHTML.slice(0, 80));
    for (const d of document.querySelectorAll('#controls details')) d.open = false;
    return shown;
  });
}

// A CSS colour as the browser reads it: "rgb(r, g, b)" -> [r, g, b].
async function rgb(colour) {
  return page.evaluate((c) => {
    const e = document.createElement('div');
    e.style.color = c;
    document.body.append(e);
    const v = getComputedStyle(e).color.match(/\d+/g).map(Number).slice(0, 3);
    e.remove();
    return v;
  }, colour);
}

// The fills of a page the writer made: the solution's (the group before
// the walls) and the end cells' (the first group after them).
function fills(svg) {
  const walls = svg.indexOf('<g fill="none"');
  const before = /<g fill="([^"]+)">/.exec(svg.slice(0, walls));
  const after = /<g fill="([^"]+)">/.exec(svg.slice(walls + 1));
  return { solution: before && before[1], ends: after && after[1] };
}

// The centres of the cells of the first group filled with fill in the SVG
// text, as the writer draws them ("M x y l dx dy dx dy z m dx dy l ...",
// in hundredths of a point): [[x, y], ...] in its own units.
function cellCentres(svg, fill) {
  const group = svg.slice(svg.indexOf(`<g fill="${fill}">`));
  const d = /<path d="([^"]*)"/.exec(group)[1];
  const tokens = d.match(/[Mmlz]|-?\d+/g);
  const centres = [];
  let x = 0, y = 0;
  for (let i = 0; i < tokens.length; ++i) {
    const t = tokens[i];
    if (t === 'M') { x = Number(tokens[++i]); y = Number(tokens[++i]); }
    else if (t === 'm') { x += Number(tokens[++i]); y += Number(tokens[++i]); }
    else if (t === 'l') {
      const [a, b, c, e] = tokens.slice(i + 1, i + 5).map(Number);
      i += 4;
      centres.push([(3 * x + 2 * a + c) / 3, (3 * y + 2 * b + e) / 3]);
    }
  }
  return centres;
}

async function main() {
  const args = ['--headless=new', '--disable-gpu'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', args });
  try {
    page = await browser.newPage();
    await page.setViewport({ width: 1280, height: 900 });
    page.on('console', (m) => { if (m.type() === 'error') errors.push(m.text()); });
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto('file://' + path.resolve(site, 'index.html'));
    await page.waitForFunction(() => document.body.dataset.made, { timeout: 20000 });
    assert.deepStrictEqual(errors, [], 'console errors on load');
    assert.match(await page.$eval('#command', (e) => e.textContent), /^trimaze -d \d+ -t 22 28$/);

    // Every control on screen, the closed parts opened, has a label shown
    // with words of its own; the count boxes are named by what they count.
    const labels = await page.evaluate(() => {
      for (const d of document.querySelectorAll('#controls details')) d.open = true;
      const words = (c) => Array.from(c.labels || []).map((l) => {
        const copy = l.cloneNode(true);
        for (const inner of copy.querySelectorAll('input, select')) inner.remove();
        return l.getClientRects().length ? copy.textContent.trim() : '';
      }).join(' ').trim();
      const shown = Array.from(document.querySelectorAll('main input, main select'))
        .filter((c) => c.getClientRects().length > 0);
      const result = { unlabelled: shown.filter((c) => !words(c)).map((c) => c.id || c.outerHTML),
                       sources: Array.from(document.querySelectorAll('#sources select, #sources input'))
                         .filter((c) => c.getClientRects().length > 0).map(words) };
      for (const d of document.querySelectorAll('#controls details')) d.open = false;
      return result;
    });
    assert.deepStrictEqual(labels, { unlabelled: [], sources: ['Points from', 'columns', 'rows'] });
    assert.strictEqual(await page.$eval('#margin', (e) => e.placeholder), '72pt', 'the margin without a paper');

    // Hidden means hidden: the places' x,y boxes, and a source's second
    // count where it has one count.
    assert.strictEqual(await page.$$eval('#controls label.place[hidden]', (es) => es.length), 2);
    await page.click('#add-source');
    assert.strictEqual(await page.$$eval('#sources label[hidden]', (es) => es.length), 1);
    assert.deepStrictEqual(await hiddenShown(), [], 'hidden controls on screen');
    await page.click('#sources .source:last-child button');
    await settled((await page.$eval('#command', (e) => e.textContent)).replace(/ -r 100$/, ''));

    // Rings with a seed, typed: the maze the program makes for the command
    // line shown, made again with no button pressed.
    const first = await shownSvg();
    await page.select('#sources select', '-c');
    const counts = await page.$$('#sources input');
    await page.$eval('#seed', (e) => { e.value = '1'; e.dispatchEvent(new Event('input')); });
    for (const [input, value] of [[counts[0], '4'], [counts[1], '12']]) {
      await input.click({ clickCount: 3 });
      await input.type(value);
    }
    await settled('trimaze -d 1 -c 4 12');
    assert.strictEqual(await page.$('#make'), null, 'no button to press');
    const want = cli(['-d', '1', '-c', '4', '12', '-o', 'maze.svg', 'solution.svg']);
    const shown = await shownSvg();
    assert.notStrictEqual(shown, first, 'the maze made again');
    assert.strictEqual(shown, want['maze.svg'].toString(), 'the page shows the program\'s SVG');

    // The preview's colours are the downloaded page's: the end cells in
    // its end fill (both red with the usual ends), a clicked route in its
    // solution's fill.
    const fill = fills(want['solution.svg'].toString());
    const [endColour, routeRgb] = [await rgb(fill.ends), await rgb(fill.solution)];
    const near = (c) => c.map((v, k) => `Math.abs(${'rgb'[k]} - ${v}) <= 8`).join(' && ');
    const units = /viewBox="0 0 (\d+) (\d+)"/.exec(shown).slice(1).map(Number);
    await page.waitForFunction(() => document.getElementById('maze').complete);
    // The start at the bottom, the goal at the top.
    const [red, green] = await page.evaluate((centres, [w, h]) => {
      const r = document.getElementById('maze').getBoundingClientRect();
      return centres.map(([x, y]) => ({ x: r.left + (x / w) * r.width, y: r.top + (y / h) * r.height }));
    }, cellCentres(shown, fill.ends).sort((a, b) => b[1] - a[1]), units);
    const routeColour = near(routeRgb);
    assert.strictEqual((await countPixels(page, routeColour)).n, 0, 'no route before the click');
    for (const end of [red, green]) {
      const at = `Math.abs(x - ${end.x}) < 1.5 && Math.abs(y - ${end.y}) < 1.5`;
      assert.deepStrictEqual(await countPixels(page, `(${at}) && !(${near(endColour)})`, true), 0,
                             `the end at ${JSON.stringify(end)} in ${fill.ends}`);
    }
    assert.strictEqual((await countPixels(page, 'g > 110 && r < 80 && b < 80')).n, 0, 'no green goal');
    await page.mouse.click(green.x, green.y);
    await page.waitForFunction(() => Number(document.body.dataset.route) > 1, { timeout: 10000 });
    // The route's pixels reach from the red cell to the green one.
    const route = await countPixels(page, routeColour);
    assert.ok(route.n > 200, 'the route is painted');
    for (const end of [red, green]) {
      assert.ok(end.x > route.box.left - 15 && end.x < route.box.right + 15 &&
                end.y > route.box.top - 15 && end.y < route.box.bottom + 15,
                `the route reaches ${JSON.stringify(end)}: ${JSON.stringify(route.box)}`);
    }

    // The size in front: the rectangle or the paper it stands for, and the
    // margin's default with it.
    for (const [size, command, margin] of [['square', 'trimaze -y 72 540 -d 1 -c 4 12', '72pt'],
                                           ['poster', 'trimaze -d 1 -c 4 12 --page=24x36in', '36pt'],
                                           ['letter', 'trimaze -d 1 -c 4 12', '72pt'],
                                           ['a4', 'trimaze -d 1 -c 4 12 --page=a4', '36pt']]) {
      before = await page.evaluate(() => document.body.dataset.made);
      await page.select('#size', size);
      await made(page, before);
      assert.strictEqual(await page.$eval('#command', (e) => e.textContent), command, size);
      assert.strictEqual(await page.$eval('#margin', (e) => e.placeholder), margin, size + "'s margin");
    }

    // Downloads on an A4 page: the program's bytes for the command line
    // shown, named after the maze.
    const downloads = path.join(work, 'downloads');
    fs.mkdirSync(downloads);
    const cdp = await page.target().createCDPSession();
    await cdp.send('Page.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    const a4 = ['-d', '1', '-c', '4', '12', '--page=a4', '-o'];
    const expected = { ...cli([...a4, 'trimaze-1.ps', 'trimaze-1-solution.svg']),
                       ...cli([...a4, 'trimaze-1.pdf', 'trimaze-1-solution.pdf']) };
    for (const [selector, name] of [['[data-format=ps][data-solution="0"]', 'trimaze-1.ps'],
                                    ['[data-format=svg][data-solution="1"]', 'trimaze-1-solution.svg'],
                                    ['[data-format=pdf][data-solution="0"]', 'trimaze-1.pdf'],
                                    ['[data-format=pdf][data-solution="1"]', 'trimaze-1-solution.pdf']]) {
      await page.click(selector);
      const file = path.join(downloads, name);
      for (let i = 0; i < 100 && !fs.existsSync(file); ++i) await new Promise((r) => setTimeout(r, 50));
      assert.ok(expected[name].equals(fs.readFileSync(file)), name + ' is the program\'s');
    }
    // PNG: drawn by the browser from the SVG, 150 dpi of an A4 page.
    await page.click('[data-format=png][data-solution="1"]');
    const png = path.join(downloads, 'trimaze-1-solution.png');
    for (let i = 0; i < 100 && !fs.existsSync(png); ++i) await new Promise((r) => setTimeout(r, 50));
    const pngBytes = fs.readFileSync(png);
    assert.strictEqual(pngBytes.toString('latin1', 1, 4), 'PNG');
    const svgSize = /width="([\d.]+)pt" height="([\d.]+)pt"/.exec(expected['trimaze-1-solution.svg'].toString());
    assert.deepStrictEqual([pngBytes.readUInt32BE(16), pngBytes.readUInt32BE(20)],
                           [Math.round((svgSize[1] * 150) / 72), Math.round((svgSize[2] * 150) / 72)]);
    // The book: this maze and the next two, numbered, the answers after
    // them, as the program writes it for the command line shown.
    await page.$eval('#book-count', (e) => { e.value = '3'; e.dispatchEvent(new Event('change')); });
    const bookArgs = ['-d', '1', '-c', '4', '12', '--page=a4', '--count=3', '--label', '--answers=after', '-o',
                      'trimaze-1-book.pdf'];
    assert.strictEqual(await page.$eval('#book-command', (e) => e.textContent), 'trimaze ' + bookArgs.join(' '));
    await page.click('#book');
    const bookFile = path.join(downloads, 'trimaze-1-book.pdf');
    for (let i = 0; i < 200 && !fs.existsSync(bookFile); ++i) await new Promise((r) => setTimeout(r, 50));
    assert.ok(cli(bookArgs)['trimaze-1-book.pdf'].equals(fs.readFileSync(bookFile)), 'the book is the program\'s');

    // A PNG the program would refuse (a poster at 600 dpi): its words
    // beside the downloads, and no file.
    await page.select('#size', 'poster');
    await page.$eval('#dpi', (e) => { e.value = '600'; e.dispatchEvent(new Event('change')); });
    await settled('trimaze -d 1 -c 4 12 --page=24x36in --dpi=600');
    await page.click('[data-format=png][data-solution="0"]');
    await page.waitForSelector('#download-part .field-error', { timeout: 10000 });
    assert.match(await page.$eval('#download-part .field-error', (e) => e.textContent),
                 /^trimaze-1\.png can not be written: the page of 14400 x 21600 pixels is too large for PNG/);
    await new Promise((r) => setTimeout(r, 500));
    assert.ok(!fs.existsSync(path.join(downloads, 'trimaze-1.png')), 'no PNG saved');
    await page.$eval('#dpi', (e) => { e.value = '150'; e.dispatchEvent(new Event('change')); });
    await page.select('#size', 'letter');
    await settled('trimaze -d 1 -c 4 12');

    // A point file from disk joins the command line after the sources.
    const survey = path.join(work, 'survey.txt');
    fs.copyFileSync(path.join(source, 'output', 'testdata', 'survey.txt'), survey);
    const fileInput = await page.$('#point-file');
    await fileInput.uploadFile(survey);
    await page.waitForFunction(() => document.body.dataset.pointFile === 'survey.txt');
    await settled('trimaze -d 1 -c 4 12 -i survey.txt');
    const withFile = cli(['-d', '1', '-c', '4', '12', '-i', 'survey.txt', '-o', 'maze.svg', 's.svg'], [survey]);
    assert.strictEqual(await shownSvg(), withFile['maze.svg'].toString(), 'the maze with the point file');

    // Harder and looser mazes: the carving and the loops join the command line.
    before = await page.evaluate(() => document.body.dataset.made);
    await page.select('#carve', 'backtrack');
    await made(page, before);
    before = await page.evaluate(() => document.body.dataset.made);
    await page.$eval('#braid', (e) => { e.value = '0.5'; e.dispatchEvent(new Event('change')); });
    await made(page, before);
    assert.strictEqual(await page.$eval('#command', (e) => e.textContent),
                       'trimaze -d 1 -c 4 12 -i survey.txt --carve=backtrack --braid=0.5');
    const braided = cli(['-d', '1', '-c', '4', '12', '-i', 'survey.txt', '--carve=backtrack', '--braid=0.5',
                         '-o', 'maze.svg', 's.svg'], [survey]);
    assert.strictEqual(await shownSvg(), braided['maze.svg'].toString(), 'the braided maze');
    await page.$eval('#braid', (e) => { e.value = '0'; });
    before = await page.evaluate(() => document.body.dataset.made);
    await page.select('#carve', 'sweep');
    await made(page, before);

    // A built-in shape, then a PNG outline file: the native program's maze.
    before = await page.evaluate(() => document.body.dataset.made);
    await page.select('#shape', 'heart');
    await made(page, before);
    assert.strictEqual(await page.$eval('#command', (e) => e.textContent),
                       'trimaze -d 1 -c 4 12 -i survey.txt --shape heart');
    const heart = cli(['-d', '1', '-c', '4', '12', '-i', 'survey.txt', '--shape', 'heart', '-o', 'maze.svg', 's.svg'],
                      [survey]);
    assert.strictEqual(await shownSvg(), heart['maze.svg'].toString(), 'the heart');
    const ringSvg = path.join(work, 'ring.svg'), ring = path.join(work, 'ring.png');
    fs.writeFileSync(ringSvg, '<svg xmlns="http://www.w3.org/2000/svg" width="240" height="240">' +
      '<path fill="black" fill-rule="evenodd" d="M 20 120 A 100 100 0 1 0 220 120 A 100 100 0 1 0 20 120 Z ' +
      'M 70 120 A 50 50 0 1 0 170 120 A 50 50 0 1 0 70 120 Z"/></svg>\n');
    execFileSync('rsvg-convert', [ringSvg, '-o', ring]);
    before = await page.evaluate(() => document.body.dataset.made);
    await (await page.$('#shape-file')).uploadFile(ring);
    await page.waitForFunction(() => document.body.dataset.shapeFile === 'ring.png');
    await made(page, before);
    assert.strictEqual(await page.$eval('#command', (e) => e.textContent),
                       'trimaze -d 1 -c 4 12 -i survey.txt --shape ring.png');
    const silhouette = cli(['-d', '1', '-c', '4', '12', '-i', 'survey.txt', '--shape', 'ring.png', '-o', 'maze.svg',
                            's.svg'], [survey, ring]);
    assert.strictEqual(await shownSvg(), silhouette['maze.svg'].toString(), 'the PNG outline');
    // A silhouette in pieces: the warning in plain words, from the
    // program's line.
    const speckSvg = path.join(work, 'speck.svg'), speck = path.join(work, 'speck.png');
    fs.writeFileSync(speckSvg, '<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200">' +
      '<circle cx="80" cy="100" r="70"/><rect x="180" y="10" width="6" height="6"/></svg>\n');
    execFileSync('rsvg-convert', [speckSvg, '-o', speck]);
    before = await page.evaluate(() => document.body.dataset.made);
    await (await page.$('#shape-file')).uploadFile(speck);
    await page.waitForFunction(() => document.body.dataset.shapeFile === 'speck.png');
    await made(page, before);
    assert.match(await page.$eval('.field-error.warning', (e) => e.textContent),
                 /^The outline falls into pieces: the maze fills the largest \(1 other piece, [0-9.]+% of the outline, left out\)\.$/);
    // A drawing without a size: refused by the page as by the program, in
    // the same words.
    const sizeless = path.join(work, 'sizeless.svg');
    fs.writeFileSync(sizeless, '<svg xmlns="http://www.w3.org/2000/svg"><circle cx="50" cy="50" r="40"/></svg>\n');
    let native_refusal = '';
    try {
      execFileSync(native, ['-d', '1', '--shape', sizeless, '--fill', '100', '-o', path.join(work, 'sizeless.ps')],
                   { stdio: ['ignore', 'pipe', 'ignore'] });
    } catch (e) {
      native_refusal = e.stdout.toString();
    }
    const reason = native_refusal.replace(/^Can not use shape [^:]*: /, '').trim();
    assert.strictEqual(reason, 'the SVG drawing has no size (give it a viewBox, or a width and a height)');
    await (await page.$('#shape-file')).uploadFile(sizeless);
    await page.waitForFunction(() => document.querySelector('.field-error') &&
                               /sizeless/.test(document.querySelector('.field-error').textContent));
    assert.strictEqual(await page.$eval('.field-error', (e) => e.textContent),
                       `The outline sizeless.svg can not be used: ${reason}.`);
    assert.strictEqual(await page.evaluate(() => document.body.dataset.shapeFile), '');
    before = await page.evaluate(() => document.body.dataset.made);
    await page.select('#shape', '');
    await made(page, before);

    // Bad values, the program's and the page's: the fault in plain words
    // beside its control, the old maze gone and nothing to download; the
    // maze and its downloads back once the value is mended.
    const faults = [
      ['divisions', '2', '.source', /^Needs at least 3 rings and 3 divisions\.$/],
      ['divisions', '', '.source', /^Give the number of divisions\.$/],
      ['#margin', '1 furlong', 'label', /^The margin is a length such as 36pt/],
      ['#braid', '2', 'label', /^The loops open a share of the dead ends from 0 to 1/],
    ];
    await page.$eval('#point-file', (e) => { e.value = ''; e.dispatchEvent(new Event('change')); });
    await page.waitForFunction(() => document.body.dataset.pointFile === '');
    for (const [control, value, beside, text] of faults) {
      const failedBefore = await page.evaluate(() => document.body.dataset.failed);
      const input = control === 'divisions' ? counts[1] : await page.$(control);
      const old = await input.evaluate((e) => e.value);
      await input.evaluate((e, v) => { e.value = v; e.dispatchEvent(new Event('change')); }, value);
      await page.waitForFunction((b) => document.body.dataset.failed !== b, { timeout: 10000 }, failedBefore);
      const said = await input.evaluate((e, beside) => {
        const note = e.closest(beside).nextElementSibling;
        return { note: note.className === 'field-error' ? note.textContent : '', invalid: e.getAttribute('aria-invalid'),
                 src: document.getElementById('maze').getAttribute('src'),
                 downloads: document.querySelector('[data-format=pdf]').disabled };
      }, beside);
      assert.match(said.note, text, `${control} = ${value}`);
      assert.deepStrictEqual([said.invalid, said.src, said.downloads], ['true', null, true],
                             `${control} = ${value}: the old maze cleared`);
      assert.doesNotMatch(await page.$eval('#messages', (e) => e.textContent), /Parameter|failed|nodes|Option/);
      await input.evaluate((e, v) => { e.value = v; e.dispatchEvent(new Event('change')); }, old);
      await settled('trimaze -d 1 -c 4 12');
    }
    assert.deepStrictEqual(await page.$$eval('.field-error, [aria-invalid]', (es) => es.length), 0);
    assert.strictEqual(await page.$eval('[data-format=pdf]', (e) => e.disabled), false);

    // Rings too dense for the rectangle: the maze is made, and the points
    // the triangulation dropped are told beside the size controls.
    for (const [input, value] of [[counts[0], '60'], [counts[1], '200']])
      await input.evaluate((e, v) => { e.value = v; }, value);
    before = await page.evaluate(() => document.body.dataset.made);
    await counts[1].evaluate((e) => e.dispatchEvent(new Event('change')));  // every control remakes
    await made(page, before);
    const crowded = await page.$eval('#size', (e) => {
      const note = e.closest('label').nextElementSibling;
      return { note: note && note.className === 'field-error warning' ? note.textContent : '',
               invalid: e.getAttribute('aria-invalid'), pdf: document.querySelector('[data-format=pdf]').disabled,
               messages: document.getElementById('messages').textContent };
    });
    assert.deepStrictEqual(crowded, {
      note: '3,191 of 12,001 points lay within 3.16 units of another and were left out: use fewer points, ' +
            'or a larger rectangle under Advanced.',
      invalid: null, pdf: false, messages: '' }, 'the dropped points beside the size');
    for (const [input, value] of [[counts[0], '4'], [counts[1], '12']])
      await input.evaluate((e, v) => { e.value = v; }, value);
    before = await page.evaluate(() => document.body.dataset.made);
    await counts[1].evaluate((e) => e.dispatchEvent(new Event('change')));  // every control remakes
    await made(page, before);
    assert.deepStrictEqual(await page.$$eval('.field-error', (es) => es.length), 0, 'no warning at 4 x 12');

    // Faults the page tells by the module's refusal (which option, which
    // value, why), not by the words of the line: a place the program
    // refuses, and both ends at one place.
    const refusals = [
      [{ start: 'point', 'start-point': '0x5,2' }, '#start-point', /^The start is a side, a corner, or a point x,y/],
      [{ start: 'top', goal: 'top' }, '#goal', /^The start and the goal are the same cell: choose two places apart\.$/],
    ];
    for (const [values, control, text] of refusals) {
      const failedBefore = await page.evaluate(() => document.body.dataset.failed);
      await page.evaluate((v) => {
        for (const [id, value] of Object.entries(v)) document.getElementById(id).value = value;
        for (const id of Object.keys(v)) document.getElementById(id).dispatchEvent(new Event('change'));
      }, values);
      await page.waitForFunction((b) => document.body.dataset.failed !== b, { timeout: 10000 }, failedBefore);
      const note = await page.$eval(control, (e) => {
        const after = e.closest('label').nextElementSibling;
        return after && after.className === 'field-error' ? after.textContent : '';
      });
      assert.match(note, text, JSON.stringify(values));
      assert.doesNotMatch(await page.$eval('#messages', (e) => e.textContent), /Option/, JSON.stringify(values));
      await page.evaluate(() => {
        document.getElementById('start').value = 'bottom';
        document.getElementById('goal').value = 'top';
        document.getElementById('start-point').value = '';
        document.getElementById('start').dispatchEvent(new Event('change'));
      });
      await settled('trimaze -d 1 -c 4 12');
    }

    // The ends: how they are marked and where they are, through to the
    // command line and the module; painted by role: the start red on the
    // right, the goal green near 100,700, which comes first in the mesh's
    // order.
    await page.$eval('#ends-part', (e) => { e.open = true; });
    before = await page.evaluate(() => document.body.dataset.made);
    await page.select('#ends', 'colours');
    await made(page, before);
    before = await page.evaluate(() => document.body.dataset.made);
    await page.select('#start', 'right');
    await made(page, before);
    await page.select('#goal', 'point');
    await page.type('#goal-point', '100,700');
    await page.$eval('#goal-point', (e) => e.dispatchEvent(new Event('change')));
    const endArgs = ['-d', '1', '-c', '4', '12', '--ends=colours', '--start=right', '--goal=100,700'];
    await settled('trimaze ' + endArgs.join(' '));
    assert.strictEqual(await page.$eval('#command', (e) => e.textContent), 'trimaze ' + endArgs.join(' '));
    assert.strictEqual(await shownSvg(), cli([...endArgs, '-o', 'maze.svg', 's.svg'])['maze.svg'].toString(),
                       'the maze with its ends placed');
    await page.waitForFunction(() => document.getElementById('maze').complete);
    const startCells = await countPixels(page, 'r > 200 && g < 80 && b < 80');
    const goalCells = await countPixels(page, 'g > 110 && r < 80 && b < 80');
    assert.ok(startCells.n > 0 && goalCells.n > 0, `both ends painted (${startCells.n} red, ${goalCells.n} green)`);
    assert.ok((startCells.box.left + startCells.box.right) / 2 > (goalCells.box.left + goalCells.box.right) / 2,
              'the red start right of the green goal');

    // Desktop and phone: the default maze fills the view with walls.
    for (const [width, height] of [[1280, 900], [390, 844]]) {
      await page.setViewport({ width, height, deviceScaleFactor: 1 });
      before = await page.evaluate(() => document.body.dataset.made);
      await page.reload();
      await page.waitForFunction(() => document.body.dataset.made, { timeout: 20000 });
      await page.waitForFunction(() => document.getElementById('maze').complete);
      await page.screenshot({ path: path.join(work, `page-${width}.png`) });
      const box = await page.$eval('#maze', (e) => e.getBoundingClientRect().toJSON());
      assert.ok(box.width > width * 0.5 || box.height > height * 0.4, `maze too small at ${width}`);
      const dark = (await countPixels(page, 'r + g + b < 500')).n;
      assert.ok(dark > 2000, `walls visible at ${width} (${dark} dark pixels)`);
    }
    // On the phone the maze is above the controls: a new maze made from
    // the bottom of the page comes into view.
    await page.evaluate(() => window.scrollTo(0, document.body.scrollHeight));
    assert.ok(await page.$eval('#viewport', (e) => e.getBoundingClientRect().bottom < 0), 'the maze is scrolled off');
    before = await page.evaluate(() => document.body.dataset.made);
    await page.click('#new-maze');
    await made(page, before);
    await page.waitForFunction(() => {
      const r = document.getElementById('viewport').getBoundingClientRect();
      return r.top >= 0 && r.bottom <= window.innerHeight;
    }, { timeout: 5000 });

    // A shape gets an even fill of cells in place of the page's first grid.
    await page.setViewport({ width: 1280, height: 900, deviceScaleFactor: 1 });
    const seed = await page.$eval('#seed', (e) => e.value);
    await page.select('#shape', 'heart');
    await settled(`trimaze -d ${seed} --cells 800 --shape heart`);
    assert.strictEqual(await page.$eval('[data-format=pdf]', (e) => e.disabled), false, 'the heart made');
    assert.deepStrictEqual(await hiddenShown(), [], 'hidden controls on screen with cells');
    assert.deepStrictEqual(errors, [], 'console errors');
    fs.rmSync(work, { recursive: true, force: true });
  } finally {
    await browser.close();
  }
}

main().catch((e) => {
  if (errors.length) console.error('page errors:', errors);
  console.error(e);
  console.error('screenshots and downloads kept in', work);
  process.exit(1);
});
