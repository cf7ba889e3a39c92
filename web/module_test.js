// The web page's module against the program: the pages it writes for the
// maze it shows, and the files its book call writes, are the bytes the
// native program writes for the same command line, since both go through
// one publishing path; a refused option comes as which option, which value
// and why, with the program's line; the words of the page's choices are
// the program's.
//   node module_test.js MODULE_JS NATIVE_TRIMAZE
'use strict';
const {spawnSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const createTrimaze = require(path.resolve(process.argv[2]));
const native = path.resolve(process.argv[3]);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'trimaze-module-'));
let passed = 0, failed = 0;

function check(what, ok, detail) {
  if (ok) {
    ++passed;
  } else {
    ++failed;
    console.log(`FAIL: ${what}${detail ? ': ' + detail : ''}`);
  }
}

// The native program's files for args, run in a folder of its own.
function nativeFiles(args, names) {
  const dir = fs.mkdtempSync(path.join(work, 'native-'));
  const r = spawnSync(native, args, {cwd: dir});
  const files = {};
  for (const name of names) files[name] = fs.existsSync(path.join(dir, name)) ? fs.readFileSync(path.join(dir, name)) : null;
  return {status: r.status, stdout: r.stdout, stderr: r.stderr.toString(), files};
}

async function main() {
  let lines = [];
  const m = await createTrimaze({print: (t) => lines.push(t), printErr: (t) => lines.push(t)});
  const cString = (text) => {
    const bytes = new TextEncoder().encode(text);
    const p = m._malloc(bytes.length + 1);
    m.HEAPU8.set(bytes, p);
    m.HEAPU8[p + bytes.length] = 0;
    return p;
  };
  const call = (fn, args) => {
    const ptrs = ['trimaze', ...args].map(cString);
    const argv = m._malloc(4 * ptrs.length);
    ptrs.forEach((p, i) => { m.HEAP32[(argv >> 2) + i] = p; });
    lines = [];
    const status = fn(ptrs.length, argv);
    ptrs.forEach((p) => m._free(p));
    m._free(argv);
    return status;
  };
  const written = (format, solution, name) => {
    const f = cString(format), n = cString(name);
    const size = m._TrimazeWrite(f, solution ? 1 : 0, n);
    m._free(f);
    m._free(n);
    if (size < 0) return null;
    const p = m._TrimazeOutput();
    return Buffer.from(m.HEAPU8.slice(p, p + size));
  };
  const cText = (p) => {
    let end = p;
    while (m.HEAPU8[end] !== 0) ++end;
    return new TextDecoder().decode(m.HEAPU8.subarray(p, end));
  };
  const same = (a, b) => a !== null && b !== null && Buffer.compare(a, b) === 0;

  // The shown maze's pages: with its solution as a single output gets it,
  // without as the first of two; --label's caption as the program draws it.
  const pages = [
    {args: ['-d', '3', '-t', '9', '11'], format: 'ps', solution: true, native: ['-o', 'a.ps'], file: 'a.ps'},
    {args: ['-d', '3', '-t', '9', '11'], format: 'svg', solution: false, native: ['-o', 'a.svg', 'b.svg'], file: 'a.svg'},
    {args: ['-d', '5', '-r', '80', '--label', '--page', 'a5'], format: 'pdf', solution: true, native: ['-o', 'a.pdf'], file: 'a.pdf'},
    {args: ['-d', '6', '-c', '5', '12', '--ends', 'openings', '--carve', 'prim'], format: 'pdf', solution: false,
     native: ['-o', 'a.pdf', 'b.pdf'], file: 'a.pdf'},
  ];
  for (const c of pages) {
    const what = c.args.join(' ') + ' as ' + c.format;
    check(what + ': made', call(m._TrimazeMake, c.args) === 0, lines.join('\n'));
    const mine = written(c.format, c.solution, c.file);
    const theirs = nativeFiles([...c.args, ...c.native], [c.file]);
    check(what + ': the program\'s bytes', same(mine, theirs.files[c.file]));
  }

  // The book call writes what the program writes, a single maze included.
  const books = [
    {args: ['-d', '3', '-t', '9', '11', '--count', '3', '--answers=after', '-o', 'book.pdf'], files: ['book.pdf']},
    {args: ['-d', '3', '-t', '9', '11', '--label', '--count', '2', '-o', 'm.ps', 's.ps'], files: ['m.ps', 's.ps']},
    {args: ['-d', '4', '-u', '6', '6', '-o', 'one.ps', 'two.pdf'], files: ['one.ps', 'two.pdf']},
    {args: ['-d', '4', '-u', '6', '6', '--count', '2', '-o', 'n.svg'], files: ['n-1.svg', 'n-2.svg']},
  ];
  for (const c of books) {
    const what = 'book ' + c.args.join(' ');
    const status = call(m._TrimazeBook, c.args);
    const theirs = nativeFiles(c.args, c.files);
    check(what + ': status', status === theirs.status, `${status}, native ${theirs.status}: ${lines.join('\n')}`);
    for (const name of c.files) {
      let mine = null;
      try {
        mine = Buffer.from(m.FS.readFile(name));
        m.FS.unlink(name);
      } catch (e) { /* not written */ }
      check(what + ': ' + name, same(mine, theirs.files[name]));
    }
  }
  // A refused option, told as which option, which value and why, with the
  // one line the program prints; none for a maze made or a stage failed.
  const refusals = [
    {args: ['--carve', 'maze'], option: '--carve', value: 'maze', reason: 'BadValue',
     line: 'Option --carve takes sweep, backtrack, prim or wilson'},
    {args: ['--margin=1furlong'], option: '--margin', value: '1furlong', reason: 'BadValue'},
    {args: ['-d', '1', '-x', 'inf', '-u', '3', '3'], option: '-x', value: 'inf', reason: 'BadValue',
     line: 'The x range must be finite numbers'},
    {args: ['--page', 'a5', '--margin', '300pt'], option: '--margin', value: '', reason: 'Conflict'},
    {args: ['--page', '1x1in'], option: '--page', value: '', reason: 'Conflict'},
    {args: ['--start', 'top', '--goal', 'top'], option: '--goal', value: '', reason: 'Conflict',
     line: 'Options --start and --goal name the same place; the ends must be two cells'},
    {args: ['--start', '0x5,2'], option: '--start', value: '0x5,2', reason: 'BadValue'},
    {args: ['--bogus=3'], option: '--bogus', value: '', reason: 'Unknown', line: 'Unknown option --bogus; try --help'},
    {args: ['--quiet=3'], option: '--quiet', value: '3', reason: 'NoValue'},
    {args: ['-u', '3'], option: '-u', value: '', reason: 'MissingValue', line: 'Not enough arguments'},
    {args: ['--shape', 'nothing.txt'], option: '--shape', value: 'nothing.txt', reason: 'BadValue'},
    {args: ['-d', '1', '-u', '2', '2'], none: true},  // a point source failed: no option at fault
    {args: ['-d', '1', '-u', '3', '3'], none: true},
  ];
  for (const c of refusals) {
    const what = 'refusal of ' + c.args.join(' ');
    call(m._TrimazeMake, c.args);
    const got = cText(m._TrimazeRefusal());
    if (c.none) {
      check(what, got === '', got);
      continue;
    }
    const r = got ? JSON.parse(got) : {};
    const theirs = nativeFiles(c.args, []);
    const printed = theirs.stdout.toString().replace(/\n$/, '');
    check(what, r.option === c.option && r.value === c.value && r.reason === c.reason, got);
    check(what + ': the line the program prints', r.line === printed && (!c.line || r.line === c.line),
          `${r.line} / ${printed}`);
    check(what + ': printed by the module as well', lines.join('\n') === printed, lines.join('\n'));
  }

  // The point sources that failed, by their places among the sources, in
  // the order of their lines.
  const failing = ['-d', '1', '-u', '3', '3', '-c', '2', '12', '-r', '50', '-u', '2', '2'];
  call(m._TrimazeMake, failing);
  const sources = JSON.parse(cText(m._TrimazeFailedSources()));
  check('the failed sources', JSON.stringify(sources) ===
        JSON.stringify([{index: 1, option: '-c', value: '2'}, {index: 3, option: '-u', value: '2'}]),
        JSON.stringify(sources));
  const theirLines = nativeFiles(failing, []).stderr.split('\n').filter((l) => /failed$/.test(l));
  check('the failed sources\' lines', theirLines.join() === 'CircularGrid() failed,UniformGrid() failed',
        theirLines.join());
  call(m._TrimazeMake, ['-d', '1', '-u', '3', '3']);
  check('no failed source', cText(m._TrimazeFailedSources()) === '[]');

  // The page's choices are the program's words, in the order of its lists,
  // with the defaults it uses.
  const words = JSON.parse(cText(m._TrimazeWords()));
  const listed = (option) => {
    const r = nativeFiles([option, 'nothing'], []);
    return r.stdout.toString().replace(/^Option \S+ takes /, '').replace(/ in drawing units.*|\n$/g, '');
  };
  const asList = (ws) => ws.slice(0, -1).join(', ') + ' or ' + ws[ws.length - 1];
  check('the carvings', asList(words.carve.map((w) => w.word)) === listed('--carve'));
  check('the ends styles', asList(words.ends.map((w) => w.word)) === listed('--ends'));
  check('the places', asList([...words.places.map((w) => w.word), 'X,Y']) === listed('--start'));
  check('the answers', asList(words.answers.map((w) => w.word)) === listed('--answers'));
  check('the usual carving', words.carve.filter((w) => w.usual).map((w) => w.word).join() === 'sweep');
  check('the usual ends', words.ends.filter((w) => w.usual).map((w) => w.word).join() === 'cells');
  check('the usual places', words.start === 'bottom' && words.goal === 'top');
  for (const w of words.carve) {
    const r = nativeFiles(['-d', '1', '-u', '4', '4', '--carve', w.word], []);
    check('--carve ' + w.word + ' is taken', r.status === 0 && w.label !== '', r.stdout.toString());
  }

  console.log(`${passed} passed, ${failed} failed`);
  fs.rmSync(work, {recursive: true, force: true});
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.log('FAIL: ' + e.stack);
  process.exit(1);
});
