// trimaze-node.js ended by a signal while it writes a page: the old file
// stays as it was, no temporary file is left, and the process ends by that
// same signal, as the native program does. A reader of standard output that
// stops early and a file size limit end it quietly by SIGPIPE and SIGXFSZ.
//   node node_signals_test.js NODE_SCRIPT
'use strict';
const {spawn, spawnSync} = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');

const script = path.resolve(process.argv[2]);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'trimaze-node-signals-'));
const kOld = 'old page\n';
let failed = false;

function fail(what, detail) {
  console.log(`FAIL: ${what}: ${detail}`);
  failed = true;
}

function listing(dir) {
  return fs.readdirSync(dir).sort().join(' ');
}

// Runs a big page into out.ps over an old one, sends sig once the temporary
// file is there, and checks how the run ended and what it left.
async function interrupt(sig) {
  const dir = fs.mkdtempSync(path.join(work, sig + '-'));
  fs.writeFileSync(path.join(dir, 'out.ps'), kOld);
  const child = spawn(process.execPath,
                      [script, '-d', '1', '-x', '0', '4000', '-y', '0', '4000', '-u', '600',
                       '600', '-o', 'out.ps'],
                      {cwd: dir, stdio: ['ignore', 'ignore', 'pipe']});
  let err = '';
  child.stderr.on('data', (d) => err += d);
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => resolve({code, signal})));
  const started = Date.now();
  let caught = false;
  while (!caught && Date.now() - started < 30000 && child.exitCode === null) {
    caught = fs.readdirSync(dir).some((name) => name.startsWith('.out.ps.'));
    if (!caught) await new Promise((resolve) => setTimeout(resolve, 1));
  }
  if (!caught) {
    child.kill('SIGKILL');
    await ended;
    return fail(sig, 'no temporary file was seen');
  }
  child.kill(sig);
  const end = await ended;
  if (end.signal !== sig) fail(sig, `ended by ${end.signal}, status ${end.code}`);
  if (err !== '') fail(sig, `standard error ${JSON.stringify(err)}`);
  if (fs.readFileSync(path.join(dir, 'out.ps'), 'utf8') !== kOld) fail(sig, 'out.ps changed');
  if (listing(dir) !== 'out.ps') fail(sig, `left ${listing(dir)}`);
}

// Runs a shell line in a fresh folder holding an old maze.ps; checks how it
// ended ({status} or {signal}), that it printed nothing on standard error and
// that maze.ps and the folder are as they were.
function shell(what, line, expected) {
  const dir = fs.mkdtempSync(path.join(work, 'shell-'));
  fs.writeFileSync(path.join(dir, 'maze.ps'), kOld);
  const r = spawnSync('/bin/bash', ['-c', line], {cwd: dir, encoding: 'utf8',
                                                 env: {...process.env, NODE_SCRIPT: script}});
  if (r.status !== (expected.status ?? null) || r.signal !== (expected.signal ?? null))
    fail(what, `status ${r.status}, signal ${r.signal}`);
  if (r.stderr !== '') fail(what, `standard error ${JSON.stringify(r.stderr)}`);
  if (fs.readFileSync(path.join(dir, 'maze.ps'), 'utf8') !== kOld) fail(what, 'maze.ps changed');
  if (listing(dir) !== 'maze.ps') fail(what, `left ${listing(dir)}`);
}

(async () => {
  // SIGUSR1 would start Node's inspector, and SIGPIPE is one Node ignores.
  const signals = ['SIGINT', 'SIGTERM', 'SIGHUP', 'SIGQUIT', 'SIGUSR1', 'SIGALRM', 'SIGPIPE'];
  for (const sig of signals) await interrupt(sig);
  shell('a reader of standard output that stops early',
        'node "$NODE_SCRIPT" -d 1 -u 60 60 --count 40 -o maze.ps /dev/stdout | head -c 100 >/dev/null;' +
            ' exit ${PIPESTATUS[0]}',
        {status: 128 + os.constants.signals.SIGPIPE});
  shell('a file size limit', 'ulimit -f 8; exec node "$NODE_SCRIPT" -d 1 -u 100 100 --count 3 -o maze.ps',
        {signal: 'SIGXFSZ'});
  fs.rmSync(work, {recursive: true, force: true});
  if (!failed) console.log(`${signals.length} signals, a broken pipe and a file size limit leave the old file`);
  process.exit(failed ? 1 : 0);
})();
