// The web page's module against the program: the pages it writes for the
// maze it shows, and the files its book call writes, are the bytes the
// native program writes for the same command line, since both go through
// one publishing path.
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
  console.log(`${passed} passed, ${failed} failed`);
  fs.rmSync(work, {recursive: true, force: true});
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.log('FAIL: ' + e.stack);
  process.exit(1);
});
