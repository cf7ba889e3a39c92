// The page's code. It runs twice: in the page, where it builds the command
// line from the controls and shows the maze, and in a Web Worker, where the
// module makes the maze and writes its pages, so that the page never
// freezes. createTrimaze (the module) and trimazeScript (this whole script)
// are defined around it.

const SOURCES = {
  '-t': ['Triangular grid', 'columns', 'rows'],
  '-u': ['Rectangular grid', 'columns', 'rows'],
  '-b': ['Blob grid', 'columns', 'rows'],
  '-c': ['Rings', 'rings', 'divisions'],
  '-s': ['Spiral', 'spokes', 'steps'],
  '-r': ['Random points', 'points'],
  '--fill': ['Even fill', 'points'],
  '--cells': ['Even fill of cells', 'cells'],
};
// The sources a shape gets when the rows are still the page's first one:
// an even fill of cells, as the program's --cells.
const FIRST_SOURCE = ['-t', 22, 28];
const SHAPE_SOURCE = ['--cells', 800, ''];
const SHAPES = ['circle', 'ellipse', 'heart', 'star', 'hexagon', 'ring'];

if (typeof document === 'undefined') {
  runWorker();
} else {
  runPage();
}

// ---- Worker: one module, one maze at a time.

function runWorker() {
  let lines = [];
  const start = () => createTrimaze({
    print: (text) => lines.push(text),
    printErr: (text) => lines.push(text),
  });
  let ready = start();

  // A copy of text as a C string in the module's memory, for the caller to
  // free.
  function cString(m, text) {
    const bytes = new TextEncoder().encode(text);
    const p = m._malloc(bytes.length + 1);
    m.HEAPU8.set(bytes, p);
    m.HEAPU8[p + bytes.length] = 0;
    return p;
  }

  // Copies the C strings of args into the module's memory as argv.
  function callWithArgs(m, args, fn) {
    const ptrs = args.map((a) => cString(m, a));
    const argv = m._malloc(4 * ptrs.length);
    ptrs.forEach((p, i) => { m.HEAP32[(argv >> 2) + i] = p; });
    const result = fn(ptrs.length, argv);
    ptrs.forEach((p) => m._free(p));
    m._free(argv);
    return result;
  }

  // The C string at p in the module's memory.
  function text(m, p) {
    let end = p;
    while (m.HEAPU8[end] !== 0) ++end;
    return new TextDecoder().decode(m.HEAPU8.subarray(p, end));
  }

  // The page's bytes in the format named as --format names it, or null when
  // the writer failed (its message printed).
  function written(m, format, solution, name) {
    const formatPtr = cString(m, format);
    const namePtr = cString(m, name);
    const n = m._TrimazeWrite(formatPtr, solution ? 1 : 0, namePtr);
    m._free(formatPtr);
    m._free(namePtr);
    if (n < 0) return null;
    const p = m._TrimazeOutput();
    return m.HEAPU8.slice(p, p + n);
  }

  // The fill the writer gives the solution's cells, read from a page it
  // wrote with the solution: the preview paints a route in it.
  let routeFill = null;
  function solutionFill(m) {
    if (routeFill) return routeFill;
    const bytes = written(m, 'svg', true, 'the page');
    const svg = bytes ? new TextDecoder().decode(bytes) : '';
    const walls = svg.indexOf('<g fill="none"');
    const m2 = /<g fill="([^"]+)">\s*<path[^]*$/.exec(svg.slice(0, walls < 0 ? 0 : walls));
    if (m2) routeFill = m2[1];
    return routeFill;
  }

  // A module that ran out of memory inside the standard library (which
  // aborts rather than throw in this build) is dead: report it and start a
  // fresh one.
  self.onmessage = async (event) => {
    const job = event.data;
    try {
      await work(await ready, job);
    } catch (e) {
      lines.push(/Aborted|memory/i.test(String(e)) ? 'Out of memory' : String(e));
      ready = start();
      self.postMessage({ kind: job.kind === 'make' ? 'made' : job.kind, id: job.id, status: 1, lines });
    }
  };

  function putFiles(m, files) {
    for (const file of files) {
      try { m.FS.unlink(file.name); } catch (e) { /* none yet */ }
      m.FS.writeFile(file.name, file.bytes);
    }
  }

  async function work(m, job) {
    lines = [];
    if (job.kind === 'make') {
      putFiles(m, job.files);
      self.postMessage({ kind: 'progress', text: 'Making the maze\u2026' });
      const t0 = performance.now();
      const status = callWithArgs(m, ['trimaze', ...job.args], m._TrimazeMake);
      const reply = { kind: 'made', id: job.id, status, lines };
      // Which option was refused, and why: the page tells its control by
      // that, not by the words of the line.
      const refusal = text(m, m._TrimazeRefusal());
      reply.refusal = refusal ? JSON.parse(refusal) : null;
      reply.failedSources = JSON.parse(text(m, m._TrimazeFailedSources()));
      if (status === 0) {
        const cells = m._TrimazeCellCount();
        reply.corners = m.HEAPF64.slice(m._TrimazeCorners() >> 3, (m._TrimazeCorners() >> 3) + 6 * cells);
        const ends = m._TrimazeEndCount();
        reply.ends = Array.from(m.HEAP32.subarray(m._TrimazeEnds() >> 2, (m._TrimazeEnds() >> 2) + ends));
        reply.layout = Array.from(m.HEAPF64.subarray(m._TrimazeLayout() >> 3, (m._TrimazeLayout() >> 3) + 5));
        self.postMessage({ kind: 'progress', text: 'Writing the page\u2026' });
        reply.svg = written(m, 'svg', job.solution, 'the page');
      }
      reply.ms = performance.now() - t0;
      self.postMessage(reply);
    } else if (job.kind === 'words') {
      self.postMessage({ kind: 'words', id: job.id, words: JSON.parse(text(m, m._TrimazeWords())) });
    } else if (job.kind === 'route') {
      const n = m._TrimazeFindRoute(job.cell);
      const p = m._TrimazeRoute() >> 2;
      const cells = Array.from(m.HEAP32.subarray(p, p + n));
      self.postMessage({ kind: 'route', id: job.id, cells, fill: solutionFill(m) });
    } else if (job.kind === 'check') {
      const formatPtr = cString(m, job.format);
      const namePtr = cString(m, job.name);
      const status = m._TrimazeCheckPage(formatPtr, namePtr);
      m._free(formatPtr);
      m._free(namePtr);
      self.postMessage({ kind: 'checked', id: job.id, status, lines });
    } else if (job.kind === 'write') {
      const bytes = written(m, job.format, job.solution, job.name);
      self.postMessage({ kind: 'written', id: job.id, bytes, lines });
    } else if (job.kind === 'book') {
      // The program itself writes the book into the file the command line
      // names; its bytes are read back and the file removed.
      putFiles(m, job.files);
      self.postMessage({ kind: 'progress', text: 'Making the book\u2026' });
      const status = callWithArgs(m, ['trimaze', ...job.args], m._TrimazeBook);
      let bytes = null;
      try {
        bytes = m.FS.readFile(job.name);
        m.FS.unlink(job.name);
      } catch (e) { /* not written */ }
      const refusal = text(m, m._TrimazeRefusal());
      self.postMessage({ kind: 'written', id: job.id, status, bytes, lines, refusal: refusal ? JSON.parse(refusal) : null });
    }
  }
}

// ---- Page.

function runPage() {
  const $ = (id) => document.getElementById(id);
  const worker = new Worker(URL.createObjectURL(
    new Blob(['(' + trimazeScript.toString() + ')()'], { type: 'text/javascript' })));
  let nextId = 1;
  const waiting = new Map();
  worker.onmessage = (event) => {
    const msg = event.data;
    if (msg.kind === 'progress') { $('progress').textContent = msg.text; return; }
    const done = waiting.get(msg.id);
    waiting.delete(msg.id);
    if (done) done(msg);
  };
  function ask(job) {
    job.id = nextId++;
    return new Promise((resolve) => { waiting.set(job.id, resolve); worker.postMessage(job); });
  }

  let pointFile = null;  // { name, bytes }
  let shapeFile = null;  // { name, bytes }: an SVG drawing as the browser renders it, in PNG
  let maze = null;       // what the worker made, with the args that made it

  // Point sources: rows of kind and counts, in command-line order, each
  // box with its name beside it.
  function addSource(kind, a, b) {
    const row = document.createElement('div');
    row.className = 'source';
    const select = document.createElement('select');
    for (const [flag, [name]] of Object.entries(SOURCES)) select.add(new Option(name, flag));
    select.value = kind;
    const kindLabel = document.createElement('label');
    kindLabel.append('Points from ', select);
    const counts = [a, b].map((v) => {
      const input = document.createElement('input');
      input.type = 'number';
      input.value = v;
      input.step = '1';
      input.addEventListener('input', remakeSoon);
      input.addEventListener('change', typed);
      return input;
    });
    const names = counts.map(() => document.createElement('span'));
    const labels = counts.map((input, i) => {
      const l = document.createElement('label');
      l.append(names[i], ' ', input);
      return l;
    });
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.textContent = 'Remove';
    remove.onclick = () => { row.remove(); remake(); };
    function relabel() {
      const words = SOURCES[select.value];
      labels.forEach((l, i) => {
        l.hidden = words[i + 1] === undefined;
        names[i].textContent = words[i + 1] || '';
      });
    }
    select.onchange = () => { relabel(); remake(); };
    relabel();
    row.append(kindLabel, ...labels, remove);
    $('sources').appendChild(row);
  }

  // A word as a POSIX shell reads it back, quoted as the program quotes it.
  function quote(word) {
    return /^[A-Za-z0-9_=.,/:@%+-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
  }

  // The words of the choices (carvings, ends, places), as the program's
  // tables give them: { carve, ends, places: [{ word, label, usual }], start,
  // goal }. Asked for once the module is there.
  let words = null;
  const usual = (kind) => (words[kind].find((w) => w.usual) || words[kind][0]).word;

  // The page sizes offered in front: the rectangle and the paper each stands
  // for. Letter is the program's own default page: the default rectangle
  // and its margin; the others fit the default rectangle to a paper, or make
  // the rectangle square.
  const SIZES = {
    letter: { x: ['72', '540'], y: ['72', '720'], paper: '' },
    a4: { x: ['72', '540'], y: ['72', '720'], paper: 'a4' },
    a5: { x: ['72', '540'], y: ['72', '720'], paper: 'a5' },
    a3: { x: ['72', '540'], y: ['72', '720'], paper: 'a3' },
    poster: { x: ['72', '540'], y: ['72', '720'], paper: '24x36in' },
    square: { x: ['72', '540'], y: ['72', '540'], paper: '' },
  };

  // The size whose values the advanced fields hold, or custom.
  function matchingSize() {
    const value = (id) => $(id).value.trim();
    for (const [name, size] of Object.entries(SIZES)) {
      if (value('minx') === size.x[0] && value('maxx') === size.x[1] && value('miny') === size.y[0] &&
          value('maxy') === size.y[1] && value('paper').toLowerCase() === size.paper)
        return name;
    }
    return 'custom';
  }

  // The margin's default as the program has it: 36pt on a paper, else 72pt.
  function showSize() {
    const size = matchingSize();
    $('size').querySelector('[value=custom]').hidden = size !== 'custom';
    $('size').value = size;
    $('margin').placeholder = $('paper').value.trim() ? '36pt' : '72pt';
  }

  function chooseSize() {
    const size = SIZES[$('size').value];
    if (!size) return;
    [$('minx').value, $('maxx').value] = size.x;
    [$('miny').value, $('maxy').value] = size.y;
    $('paper').value = size.paper;
    showSize();
    remake();
  }

  // An end's place: the chosen word, or the point typed beside "a point".
  function place(id) {
    return $(id).value === 'point' ? $(id + '-point').value.trim() : $(id).value;
  }

  // The command line of the controls, as the program's arguments.
  function commandLine() {
    const args = [];
    const [minx, maxx, miny, maxy] = ['minx', 'maxx', 'miny', 'maxy'].map((id) => $(id).value.trim());
    if (minx !== '72' || maxx !== '540') args.push('-x', minx, maxx);
    if (miny !== '72' || maxy !== '720') args.push('-y', miny, maxy);
    args.push('-d', $('seed').value.trim());
    for (const row of $('sources').querySelectorAll(':scope > .source')) {
      const kind = row.querySelector('select').value;
      const counts = Array.from(row.querySelectorAll('input')).map((i) => i.value.trim());
      args.push(kind, ...counts.slice(0, SOURCES[kind].length - 1));
    }
    if (pointFile) args.push('-i', pointFile.name);
    const carve = $('carve').value, braid = $('braid').value.trim();
    if (carve !== usual('carve')) args.push('--carve=' + carve);
    if (braid !== '0') args.push('--braid=' + braid);
    if ($('ends').value !== usual('ends')) args.push('--ends=' + $('ends').value);
    if (place('start') !== words.start) args.push('--start=' + place('start'));
    if (place('goal') !== words.goal) args.push('--goal=' + place('goal'));
    const shape = $('shape').value;
    if (SHAPES.includes(shape)) args.push('--shape', shape);
    else if (shape === 'file' && shapeFile) args.push('--shape', shapeFile.name);
    const page = [['--page', 'paper', ''], ['--margin', 'margin', ''], ['--line-width', 'line-width', ''],
                  ['--dpi', 'dpi', '150']];
    for (const [option, id, unset] of page) {
      const value = $(id).value.trim();
      if (value !== unset) args.push(option + '=' + value);
    }
    return args;
  }

  // A value the program would read as something else (a count of "12.5"
  // is 12 to it): { field, text } in plain words, or null.
  function problem() {
    for (const row of $('sources').querySelectorAll(':scope > .source')) {
      for (const label of row.querySelectorAll('label:not([hidden])')) {
        const input = label.querySelector('input');
        if (!input) continue;
        const name = label.textContent.trim();
        if (input.value.trim() === '') return { field: input, text: `Give the number of ${name}.` };
        if (!/^-?\d+$/.test(input.value.trim()))
          return { field: input, text: `The number of ${name} must be a whole number, such as 12.` };
      }
    }
    for (const id of ['minx', 'maxx', 'miny', 'maxy']) {
      if (!Number.isFinite(Number($(id).value.trim())) || $(id).value.trim() === '')
        return { field: $(id), text: 'Each side of the rectangle needs a number of points, such as 72.' };
    }
    if (!/^-?\d+$/.test($('seed').value.trim()))
      return { field: $('seed'), text: 'The seed is a whole number, such as 2026: the same seed makes the same maze.' };
    for (const id of ['start', 'goal'])
      if ($(id).value === 'point' && !/^\s*[^,\s]+\s*,\s*[^,\s]+\s*$/.test($(id + '-point').value))
        return { field: $(id + '-point'), text: 'Give the point as x,y in drawing units, such as 300,400.' };
    return null;
  }

  // The point source each of the program's "...() failed" lines names, and
  // the control of each long option.
  const GRIDS = { UniformGrid: '-u', TriangleGrid: '-t', BlobGrid: '-b', CircularGrid: '-c', SpiralGrid: '-s',
                  RandomGrid: '-r', FillGrid: '--fill' };
  const OPTION_FIELDS = { margin: 'margin', page: 'paper', 'line-width': 'line-width', dpi: 'dpi',
                          braid: 'braid', carve: 'carve', ends: 'ends', start: 'start', goal: 'goal',
                          count: 'book-count' };

  // A refused option (the module's refusal: { option, value, reason, line })
  // in plain words beside its control: { field, text }, or null for an
  // option that has no control here.
  function refused(r) {
    const name = r.option.startsWith('--') ? r.option.slice(2) : r.option.slice(1);
    if (r.option === '-x' || r.option === '-y') {
      $('advanced').open = true;
      return { field: $('min' + name), text: `The ${name} range needs two numbers.` };
    }
    if (!r.option.startsWith('--')) return null;
    if (r.reason === 'Unknown') {
      if (!OPTION_FIELDS[name]) return null;
      const field = $(OPTION_FIELDS[name]);
      const first = field.options && (Array.from(field.options).find((o) => o.defaultSelected) || field.options[0]);
      const back = first ? `: set it back to "${first.text}"` : '';
      return { field, text: 'This version of trimaze does not offer this choice yet' + back + '.' };
    }
    if (r.reason === 'Conflict' && (name === 'start' || name === 'goal'))
      return { field: $('goal'), text: 'The start and the goal are the same cell: choose two places apart.' };
    if (name === 'shape') {
      const head = `Can not use shape ${r.value}: `;  // the program's reason follows
      const why = r.line.startsWith(head) ? r.line.slice(head.length) : r.line;
      return { field: $('shape').value === 'file' ? $('shape-file') : $('shape'),
               text: `The outline ${r.value} can not be used: ${why}.` };
    }
    if (!OPTION_FIELDS[name]) return null;
    const id = OPTION_FIELDS[name];
    const field = $(id).value === 'point' ? $(id + '-point') : $(id);  // a place given as x,y
    return { field, text: optionText(name, r) };
  }

  // The program's messages in plain words, each with the control it
  // concerns: [{ field, text, warning }] in the order they came, a message
  // repeated for many points said once with its count; a refused option
  // (refusal, may be null) is told by the module, beside its control, and so
  // are the point sources that failed (failedSources, { index, option,
  // value } in the order of their lines; null for a book's mazes, whose
  // rows are found by kind). Lines it does not know go to rest as they are.
  function explain(lines, rest, refusal, failedSources) {
    const found = [];
    const counted = new Map();  // text -> its entry, for messages about many points
    const say = (field, text, warning = false) => found.push({ field, text, warning });
    const count = (key, field, text) => {
      const entry = counted.get(key);
      if (entry) { entry.n += 1; entry.item.text = text(entry.n); return; }
      const item = { field, text: text(1), warning: true };
      counted.set(key, { n: 1, item });
      found.push(item);
    };
    const rows = Array.from($('sources').querySelectorAll(':scope > .source'));
    const blamed = new Set();
    // The row a failed source came from: the first of its kind not yet
    // blamed, one with a count below 3 first when that was the fault.
    const tooSmall = (r) => Array.from(r.querySelectorAll('label:not([hidden]) input')).find((i) => Number(i.value) < 3);
    function rowOf(kind, small) {
      const rowsOfKind = rows.filter((r) => r.querySelector('select').value === kind && !blamed.has(r));
      const row = (small && rowsOfKind.find(tooSmall)) || rowsOfKind[0];
      if (row) blamed.add(row);
      return row;
    }
    let cause = [];  // the lines before a failed source's "...() failed"
    let failedAt = 0;  // the next of failedSources
    let told = null;  // the refusal's own line, said already
    const said = refusal && refused(refusal);
    if (said) {
      say(said.field, said.text);
      told = refusal.line;
    }
    for (const full of lines) {
      if (full === told) {
        told = null;
        continue;
      }
      if (full.startsWith('trimaze 1.0')) continue;
      let m = /^Maze (\d+), seed \d+: (.*)$/.exec(full);  // a book's maze
      const line = m ? m[2] : full;
      const inMaze = m ? `In maze ${m[1]} of the book: ` : '';
      if ((m = /^(\w+)\(\) failed$/.exec(line)) || (m = /^LoadGrid\(".*"\) failed$/.exec(line))) {
        if (line.startsWith('LoadGrid')) {
          const why = cause.find((c) => /^Can not (open|read) /.test(c));
          const name = why ? why.replace(/^Can not \w+ /, '') + ' ' : '';
          say($('point-file'), inMaze + `The point file ${name}could not be read.`);
        } else if (GRIDS[m[1]]) {
          const small = cause.includes('Parameter out of range');
          const source = failedSources && failedSources[failedAt];
          const row = source ? rows[source.index] : rowOf(GRIDS[m[1]], small);
          const [, first, second] = SOURCES[source ? source.option : GRIDS[m[1]]];
          const field = (row && small && tooSmall(row)) || (row ? row.querySelector('select') : $('points-part'));
          if (small) {
            say(field, inMaze + (second ? `Needs at least 3 ${first} and 3 ${second}.` : 'Needs at least 3 points.'));
          } else if (cause.includes('Out of memory')) {
            say(field, inMaze + 'Too many points for the memory of this page: try smaller numbers.');
          } else {
            say(field, inMaze + 'These points could not be made.');
          }
        }
        cause = [];
        ++failedAt;
        continue;
      }
      if (line === 'Parameter out of range' || line === 'Out of memory' || /^Can not (open|read) /.test(line)) {
        cause.push(line);
        continue;
      }
      if ((m = /^nodes = (\d+), need at least 3$/.exec(line))) {
        if (found.some((f) => !f.warning)) continue;
        const empty = Number($('minx').value) >= Number($('maxx').value) ||
                      Number($('miny').value) >= Number($('maxy').value);
        if (empty) {
          $('advanced').open = true;
          say($('minx'), inMaze + 'The rectangle is empty: each "to" must be larger than its "from".');
        } else {
          say($('points-part'), inMaze + (m[1] === '0' ? 'There are no points: ' : `Only ${m[1]} points: `) +
              'a maze needs at least 3.');
        }
        continue;
      }
      if (line === 'Error creating maze') {
        if (!found.some((f) => !f.warning)) say($('points-part'), inMaze + 'No maze could be made of these points.');
        continue;
      }
      if ((m = /^Maze cells fall into (\d+) separate groups$/.exec(line))) {
        say($('points-part'), inMaze + `The cells fall into ${m[1]} groups that one maze can not join: ` +
            'add points or choose another outline.');
        continue;
      }
      if (/^No enclosing triangle for /.test(line)) {
        count('outside', $('points-part'), (n) => `${n} point${n > 1 ? 's lie' : ' lies'} outside the rectangle ` +
              `and ${n > 1 ? 'were' : 'was'} left out.`);
        continue;
      }
      if (/^Can not insert point /.test(line)) {
        count('insert', $('points-part'), (n) => `${n} point${n > 1 ? 's' : ''} could not be placed among the ` +
              `others and ${n > 1 ? 'were' : 'was'} left out.`);
        continue;
      }
      if (/^Contained in: /.test(line)) continue;  // the detail of the line before
      if ((m = /^Dropped ([\d,]+) of ([\d,]+) points that lay within ([\d.]+) units of another; /.exec(line))) {
        say($('size'), inMaze + `${m[1]} of ${m[2]} points lay within ${m[3]} units of another and were left out: ` +
            'use fewer points, or a larger rectangle under Advanced.', true);
        continue;
      }
      if ((m = /^Skipping point .* of (.*): not a finite number$/.exec(line))) {
        const file = m[1];
        count('skip', $('point-file'), (n) => `${n} point${n > 1 ? 's' : ''} of ${file} ` +
              (n > 1 ? 'are not numbers and were skipped.' : 'is not a number and was skipped.'));
        continue;
      }
      if ((m = /^Fill: (\d+) points would come closer than .* units; making about (\d+)$/.exec(line))) {
        const row = rows.find((r) => r.querySelector('select').value === '--fill');
        say(row ? row.querySelector('select') : $('points-part'),
            `${m[1]} points do not fit at the smallest spacing: made about ${m[2]}.`, true);
        continue;
      }
      if ((m = /^The silhouette falls into pieces: kept the largest, left out (\d+) other pieces? \((.*) of its area\)/
        .exec(line))) {
        say($('shape'), `The outline falls into pieces: the maze fills the largest (${m[1]} ` +
            `other piece${m[1] === '1' ? '' : 's'}, ${m[2]} of the outline, left out).`, true);
        continue;
      }
      if ((m = /^The shape falls into pieces: kept the largest, left out (\d+) cells/.exec(line))) {
        say($('shape'), `The outline falls into pieces: the maze fills the largest (${m[1]} cells of the others ` +
            'left out).', true);
        continue;
      }
      if (/^The uniform carving gave up/.test(line)) {
        say($('carve'), inMaze + 'The uniformly random carving takes too long on a strip of cells this long and narrow: ' +
            'choose another carving.');
        continue;
      }
      if (line === 'No path from start to end') {
        say($('maze-part'), inMaze + 'This maze has no route from the start to the goal.', true);
        continue;
      }
      if ((m = /^Can not write (.*?): (.*)$/.exec(line))) {
        say($('download-part'), `${m[1]} can not be written: ${m[2]}.`);
        continue;
      }
      rest.push(full);
    }
    return found;
  }

  // An option's refusal (r, the module's) in the words of the page's
  // control.
  function optionText(option, r) {
    const conflict = r.reason === 'Conflict', line = r.line;
    if (option === 'margin')
      return conflict ? 'The margin leaves no room for the maze on this paper: make it smaller.'
                      : 'The margin is a length such as 36pt, 0.5in, 12mm or 1.5cm.';
    if (option === 'page') {
      // The margin is the paper's default then: a given one is refused itself.
      return conflict ? `This paper is too small for a margin of ${$('margin').placeholder}: choose a larger paper ` +
                        'or a smaller margin.'
                      : 'The paper is letter, legal, tabloid, a5 to a0, or a size with its unit such as 24x36in or 210x297mm.';
    }
    if (option === 'line-width') {
      const m = /at most (\d+)/.exec(line);  // the program's limit
      return m ? `The wall width can be at most ${m[1]} points.` : 'The wall width is a number of points above 0, such as 0.5.';
    }
    if (option === 'dpi') return 'The PNG resolution is a number of dots per inch above 0, such as 300.';
    if (option === 'braid') return 'The loops open a share of the dead ends from 0 to 1, such as 0.5.';
    if (option === 'count') {
      const m = /from 1 to (\d+)/.exec(line);  // the program's limit
      return m ? `A book has from 1 to ${m[1]} mazes.` : line;
    }
    if (option === 'start' || option === 'goal') {
      return `The ${option} is a side, a corner, or a point x,y in drawing units, such as 100,200.`;
    }
    return line;  // the program's own words, beside their control
  }

  // Says the messages beside their controls; returns the items said.
  function showMessages(lines, refusal = null, failedSources = null) {
    const rest = [];
    const found = explain(lines, rest, refusal, failedSources);
    for (const item of found) showError(item.field, item.text, item.warning);
    $('messages').textContent = rest.join('\n');
    return found;
  }

  // An error line just after the control's label (after its row for a point
  // source, under the legend for a whole part), the control marked and
  // described by it; a closed part holding the control is opened.
  let notes = 0;
  function showError(field, text, warning) {
    const note = document.createElement('div');
    note.className = 'field-error' + (warning ? ' warning' : '');
    note.id = 'error-' + ++notes;
    note.textContent = text;
    if (field.tagName === 'FIELDSET') {
      field.querySelector('legend').after(note);
    } else {
      const anchor = field.closest('.source') || field.closest('label') || field;
      anchor.after(note);
      if (!warning) field.setAttribute('aria-invalid', 'true');
      field.setAttribute('aria-describedby', note.id);
    }
    for (let d = field.closest('details'); d; d = d.parentElement.closest('details')) d.open = true;
  }

  function clearErrors() {
    for (const e of document.querySelectorAll('.field-error')) e.remove();
    for (const e of document.querySelectorAll('[aria-invalid], [aria-describedby^=error-]')) {
      e.removeAttribute('aria-invalid');
      e.removeAttribute('aria-describedby');
    }
    $('messages').textContent = '';
  }

  // Scrolls so that el is wholly in view, when it is not: on a phone the
  // maze is above the controls that made it.
  function bringIntoView(el, block) {
    const r = el.getBoundingClientRect();
    if (r.top >= 0 && r.bottom <= window.innerHeight) return;
    const smooth = !window.matchMedia('(prefers-reduced-motion: reduce)').matches;
    el.scrollIntoView({ block, behavior: smooth ? 'smooth' : 'auto' });
  }

  // No maze on screen, and nothing to download.
  function clearMaze(why) {
    maze = null;
    $('maze').removeAttribute('src');
    $('progress').textContent = '';
    const rest = $('messages').textContent;
    $('messages').textContent = (why ? 'No maze: ' + why : 'No maze') + (rest ? '\n' + rest : '');
    showBookCommand();
    enableDownloads(false);
  }

  function enableDownloads(on) {
    for (const b of document.querySelectorAll('[data-format], #book')) b.disabled = !on;
  }

  // A failed make: the old maze cleared, the messages beside their controls,
  // the first fault in view.
  function failed(found, id) {
    const fault = found.find((f) => !f.warning) || found[0];
    clearMaze(fault ? fault.text : '');
    if (fault) bringIntoView(fault.field.tagName === 'FIELDSET' ? fault.field : fault.field.closest('label') || fault.field,
                             'center');
    document.body.dataset.failed = String(id);
  }

  // Every control makes the maze again at once: remake() on a choice,
  // remakeSoon() while a value is typed, once typing pauses.
  let typing = null;
  function remake() {
    clearTimeout(typing);
    typing = null;
    make();
  }
  function remakeSoon() {
    clearTimeout(typing);
    typing = setTimeout(remake, 400);
  }
  // A typed box left: made again unless its maze is made already.
  let lastLine = '';
  function typed() {
    if (typing !== null || JSON.stringify(commandLine()) !== lastLine) remake();
  }

  let makes = 0;
  // Makes the maze of the controls; show brings it into view when made (on a
  // phone the maze is above the controls).
  async function make(show = false) {
    const id = ++makes;
    document.body.dataset.asked = String(id);
    const args = commandLine();
    lastLine = JSON.stringify(args);
    $('command').textContent = 'trimaze ' + args.map(quote).join(' ');
    clearErrors();
    const bad = problem();
    if (bad) {
      showError(bad.field, bad.text, false);
      failed([{ ...bad, warning: false }], id);
      return;
    }
    // The worker makes the new maze before it writes any page asked for
    // meanwhile, which would then be the new maze's under the old one's name.
    enableDownloads(false);
    const t0 = performance.now();
    const files = [pointFile, $('shape').value === 'file' ? shapeFile : null].filter((f) => f);
    const reply = await ask({ kind: 'make', args, files, solution: $('solution').checked });
    if (id !== makes) return;  // a later make replaces this one
    const found = showMessages(reply.lines, reply.refusal, reply.failedSources);
    if (reply.status !== 0) {
      failed(found, id);
      return;
    }
    maze = { ...reply, args, files, solution: $('solution').checked, route: [] };
    showMaze();
    $('progress').textContent = `${reply.corners.length / 6} cells, made in ${Math.round(performance.now() - t0)} ms`;
    enableDownloads(true);
    showBookCommand();
    if (show) bringIntoView($('viewport'), 'center');
    document.body.dataset.made = String(id);
  }

  // ---- Drawing: the writer's SVG, and the ends and route over it.

  const view = { scale: 1, x: 0, y: 0 };
  let svgUrl = null;

  function showMaze() {
    const [w, h] = maze.layout;
    if (svgUrl) URL.revokeObjectURL(svgUrl);
    svgUrl = URL.createObjectURL(new Blob([maze.svg], { type: 'image/svg+xml' }));
    $('maze').src = svgUrl;
    const port = $('viewport').getBoundingClientRect();
    const fit = Math.min(port.width / w, port.height / h);
    $('stage').style.width = w * fit + 'px';
    $('stage').style.height = h * fit + 'px';
    view.scale = 1;
    view.x = (port.width - w * fit) / 2;
    view.y = (port.height - h * fit) / 2;
    applyView();
  }

  // Page position of drawing point (x, y), in hundredths of a point, y down.
  function pageXY(x, y) {
    const [, h, s, dx, dy] = maze.layout;
    return [(x * s + dx) * 100, (h - (y * s + dy)) * 100];
  }

  function cellPath(i) {
    const c = maze.corners;
    let d = '';
    for (let k = 0; k < 3; ++k) {
      const [px, py] = pageXY(c[6 * i + 2 * k], c[6 * i + 2 * k + 1]);
      d += (k ? 'L' : 'M') + px.toFixed(1) + ' ' + py.toFixed(1);
    }
    return d + 'Z';
  }

  // The route shown as the writer paints a solution: the writer's page with
  // the route's cells in the solution's fill (fill), under the walls and
  // the end cells, so that the preview has the colours of the download.
  function paintRoute(fill) {
    if (!maze.svgText) maze.svgText = new TextDecoder().decode(maze.svg);
    const walls = maze.svgText.indexOf('<g fill="none"');
    let svg = maze.svgText;
    if (maze.route.length && fill && walls >= 0) {
      svg = svg.slice(0, walls) + `<g fill="${fill}">\n<path d="${maze.route.map(cellPath).join('')}"/>\n</g>\n` +
            svg.slice(walls);
    }
    if (svgUrl) URL.revokeObjectURL(svgUrl);
    svgUrl = URL.createObjectURL(new Blob([svg], { type: 'image/svg+xml' }));
    $('maze').src = svgUrl;
  }

  function applyView() {
    $('stage').style.transform = `translate(${view.x}px, ${view.y}px) scale(${view.scale})`;
  }

  // The cell under a viewport position, first in the maze's order; -1 for none.
  function cellAt(clientX, clientY) {
    const r = $('stage').getBoundingClientRect();
    const [w, h, s, dx, dy] = maze.layout;
    const px = ((clientX - r.left) / r.width) * w, py = ((clientY - r.top) / r.height) * h;
    const x = (px - dx) / s, y = (h - py - dy) / s;
    const c = maze.corners;
    for (let i = 0; i < c.length / 6; ++i) {
      const o = 6 * i;
      const d1 = (x - c[o + 2]) * (c[o + 1] - c[o + 3]) - (c[o] - c[o + 2]) * (y - c[o + 3]);
      const d2 = (x - c[o + 4]) * (c[o + 3] - c[o + 5]) - (c[o + 2] - c[o + 4]) * (y - c[o + 5]);
      const d3 = (x - c[o]) * (c[o + 5] - c[o + 1]) - (c[o + 4] - c[o]) * (y - c[o + 1]);
      const neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
      if (!(neg && pos)) return i;
    }
    return -1;
  }

  async function showRoute(cell) {
    const shown = maze;
    const reply = await ask({ kind: 'route', cell });
    if (maze !== shown) return;  // a new maze came meanwhile
    maze.route = reply.cells;
    paintRoute(reply.fill);
    document.body.dataset.route = String(reply.cells.length);
  }

  // Wheel zooms about the pointer; dragging pans; a click without a drag
  // picks a cell.
  const port = $('viewport');
  port.addEventListener('wheel', (e) => {
    e.preventDefault();
    const r = port.getBoundingClientRect();
    const f = Math.exp(-e.deltaY * 0.0015);
    const mx = e.clientX - r.left, my = e.clientY - r.top;
    view.x = mx - (mx - view.x) * f;
    view.y = my - (my - view.y) * f;
    view.scale *= f;
    applyView();
  }, { passive: false });
  let drag = null;
  port.addEventListener('pointerdown', (e) => {
    drag = { x: e.clientX, y: e.clientY, vx: view.x, vy: view.y, moved: false };
    port.setPointerCapture(e.pointerId);
  });
  port.addEventListener('pointermove', (e) => {
    if (!drag) return;
    const mx = e.clientX - drag.x, my = e.clientY - drag.y;
    if (Math.abs(mx) + Math.abs(my) > 4) drag.moved = true;
    if (drag.moved) {
      view.x = drag.vx + mx;
      view.y = drag.vy + my;
      applyView();
    }
  });
  port.addEventListener('pointerup', (e) => {
    const wasDrag = drag && drag.moved;
    drag = null;
    if (wasDrag || !maze) return;
    const cell = cellAt(e.clientX, e.clientY);
    if (cell >= 0) showRoute(cell);
  });

  // ---- Downloads: the writers' bytes, and PNG from the SVG by the browser,
  // named after the maze: trimaze-SEED.pdf, trimaze-SEED-solution.pdf.

  function save(bytes, name, type) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type }));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
  }

  // The shown maze's seed, as its command line gives it.
  function seedOf(args) {
    return args[args.lastIndexOf('-d') + 1];
  }

  function clearDownloadErrors() {
    for (const e of document.querySelectorAll('#download-part .field-error, #book-part .field-error')) e.remove();
  }

  async function download(format, solution) {
    if (!maze) return;
    clearDownloadErrors();
    const base = 'trimaze-' + seedOf(maze.args) + (solution ? '-solution' : '');
    if (format === 'png') {
      // Refused as the program refuses it (a page of too many pixels), said
      // beside the downloads; no file.
      const check = await ask({ kind: 'check', format: 'png', name: base + '.png' });
      if (check.status !== 0) { showMessages(check.lines); return; }
      const reply = await ask({ kind: 'write', format: 'svg', solution, name: base + '.png' });
      if (!reply.bytes) { showMessages(reply.lines); return; }
      const dpi = Number($('dpi').value) || 150;
      const [w, h] = maze.layout;
      const img = new Image();
      img.src = URL.createObjectURL(new Blob([reply.bytes], { type: 'image/svg+xml' }));
      await img.decode();
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.round((w * dpi) / 72));
      canvas.height = Math.max(1, Math.round((h * dpi) / 72));
      canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
      canvas.toBlob((blob) => {
        if (blob) save(blob, base + '.png', 'image/png');
        else showError($('download-part'), `${base}.png can not be written: this browser can not draw a page of ` +
                       `${canvas.width} x ${canvas.height} pixels; lower the PNG resolution.`, false);
      }, 'image/png');
      return;
    }
    const reply = await ask({ kind: 'write', format, solution, name: base + '.' + format });
    if (!reply.bytes) { showMessages(reply.lines); return; }
    const types = { svg: 'image/svg+xml', pdf: 'application/pdf', ps: 'application/postscript' };
    save(reply.bytes, base + '.' + format, types[format]);
  }

  // The book: the shown maze and the next ones, with their answers after
  // them, as the program writes it for the command line shown beside it.
  function bookLine() {
    if (!maze) return null;
    const name = 'trimaze-' + seedOf(maze.args) + '-book.pdf';
    const count = $('book-count').value.trim();
    const args = [...maze.args, '--count=' + count];
    if ($('book-label').checked) args.push('--label');
    args.push('--answers=after', '-o', name);
    return { args, name };
  }

  function showBookCommand() {
    const book = bookLine();
    $('book-command').textContent = book ? 'trimaze ' + book.args.map(quote).join(' ') : '';
  }

  async function downloadBook() {
    const book = bookLine();
    if (!book) return;
    clearDownloadErrors();
    if (!/^\d+$/.test($('book-count').value.trim())) {
      showError($('book-count'), 'Give the number of mazes, a whole number such as 10.', false);
      return;
    }
    const t0 = performance.now();
    const reply = await ask({ kind: 'book', args: book.args, name: book.name, files: maze.files });
    showMessages(reply.lines, reply.refusal);
    $('progress').textContent = reply.bytes ? `The book, made in ${Math.round(performance.now() - t0)} ms` : '';
    if (reply.bytes) save(reply.bytes, book.name, 'application/pdf');
    document.body.dataset.book = String(reply.id);
  }

  // ---- Controls.

  $('add-source').onclick = () => { addSource('-r', 100, ''); remake(); };
  $('new-maze').onclick = () => {
    clearTimeout(typing);
    $('seed').value = String(Math.floor(Math.random() * 2147483647));
    make(true);
  };
  $('solution').onchange = remake;
  $('size').onchange = chooseSize;
  for (const id of ['minx', 'maxx', 'miny', 'maxy', 'paper']) {
    $(id).addEventListener('input', showSize);
    $(id).addEventListener('change', showSize);
  }
  // Typed values remake once typing pauses, and at once when the box is
  // left; choices at once.
  for (const id of ['seed', 'minx', 'maxx', 'miny', 'maxy', 'paper', 'margin', 'line-width', 'dpi', 'braid',
                    'start-point', 'goal-point']) {
    $(id).addEventListener('input', remakeSoon);
    $(id).addEventListener('change', typed);
  }
  for (const id of ['carve', 'ends']) $(id).addEventListener('change', remake);
  for (const id of ['start', 'goal']) {
    const select = $(id);
    select.onchange = () => {
      $(id + '-point').closest('label').hidden = select.value !== 'point';
      if (select.value !== 'point' || $(id + '-point').value.trim()) remake();
    };
  }
  $('book-count').onchange = showBookCommand;
  $('book-label').onchange = showBookCommand;
  $('book').onclick = downloadBook;
  $('point-file').onchange = async () => {
    const f = $('point-file').files[0];
    pointFile = f ? { name: f.name.replace(/[^A-Za-z0-9_.-]/g, '_'), bytes: new Uint8Array(await f.arrayBuffer()) } : null;
    document.body.dataset.pointFile = pointFile ? pointFile.name : '';
    remake();
  };
  // An SVG drawing's size as the program reads it (shapes/svg_shape.cpp):
  // the svg element's width and height when both are lengths (a percentage
  // is none), else its view box; null for a drawing with neither, or with a
  // size of zero, which the program refuses. A document the browser can not
  // parse is left to the browser.
  const NO_SIZE = 'the SVG drawing has no size (give it a viewBox, or a width and a height)';
  function svgSize(text) {
    const root = new DOMParser().parseFromString(text, 'image/svg+xml').documentElement;
    if (!root || root.localName !== 'svg') return { w: 1, h: 1 };
    const unit = { '': 1, px: 1, pt: 4 / 3, pc: 16, mm: 96 / 25.4, cm: 96 / 2.54, in: 96, em: 16, ex: 8 };
    const length = (name) => {
      const m = /^\s*\+?((?:\d+\.?\d*|\.\d+)(?:e[+-]?\d+)?)\s*(px|pt|pc|mm|cm|in|em|ex)?\s*$/i
        .exec(root.getAttribute(name) || '');
      return m ? Number(m[1]) * unit[(m[2] || '').toLowerCase()] : null;
    };
    let w = length('width'), h = length('height');
    if (w === null || h === null) {
      const box = (root.getAttribute('viewBox') || '').trim().split(/[\s,]+/).map(Number);
      [w, h] = box.length === 4 ? [box[2], box[3]] : [0, 0];
    }
    return w > 0 && h > 0 && Number.isFinite(w) && Number.isFinite(h) ? { w, h } : null;
  }

  // An SVG drawing is rendered here, as the program would render it with
  // librsvg (its larger side 2048 pixels), and handed over as a PNG under
  // its own name: the program tells a file's kind by its content.
  async function renderedSvg(file, bytes) {
    const size = svgSize(new TextDecoder().decode(bytes));
    if (!size) throw new Error(NO_SIZE);
    const url = URL.createObjectURL(file);
    try {
      const image = new Image();
      await new Promise((resolve, reject) => { image.onload = resolve; image.onerror = reject; image.src = url; });
      const { w, h } = size;
      const scale = 2048 / Math.max(w, h);
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.round(w * scale));
      canvas.height = Math.max(1, Math.round(h * scale));
      canvas.getContext('2d').drawImage(image, 0, 0, canvas.width, canvas.height);
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
      return new Uint8Array(await blob.arrayBuffer());
    } finally {
      URL.revokeObjectURL(url);
    }
  }
  $('shape-file').onchange = async () => {
    const f = $('shape-file').files[0];
    shapeFile = null;
    if (f) {
      const name = f.name.replace(/[^A-Za-z0-9_.-]/g, '_');
      const bytes = new Uint8Array(await f.arrayBuffer());
      const svg = /\.svg$/i.test(f.name) || /<svg/.test(new TextDecoder().decode(bytes.subarray(0, 4096)));
      try {
        shapeFile = { name, bytes: svg ? await renderedSvg(f, bytes) : bytes };
      } catch (e) {
        document.body.dataset.shapeFile = '';
        clearErrors();
        const why = e && e.message === NO_SIZE ? NO_SIZE : 'this browser could not draw it';
        showError($('shape-file'), `The outline ${name} can not be used: ${why}.`, false);
        return;
      }
      $('shape').value = 'file';
    }
    document.body.dataset.shapeFile = shapeFile ? shapeFile.name : '';
    offerCells();
    remake();
  };
  // A shape is filled evenly: the page's first grid becomes an even fill of
  // cells once a shape is chosen; sources chosen here stay as they are.
  function offerCells() {
    if (!$('shape').value) return;
    const rows = Array.from($('sources').querySelectorAll(':scope > .source'));
    const values = rows.length === 1 && Array.from(rows[0].querySelectorAll('select, input')).map((e) => e.value);
    if (!values || values.join() !== FIRST_SOURCE.join()) return;
    rows[0].remove();
    addSource(...SHAPE_SOURCE);
  }
  $('shape').onchange = () => { offerCells(); remake(); };
  for (const b of document.querySelectorAll('[data-format]'))
    b.onclick = () => download(b.dataset.format, b.dataset.solution === '1');

  // The choices, from the program's tables of words, then the first maze.
  function fillChoices() {
    const fill = (select, rows, chosen, more = []) => {
      for (const w of rows) select.add(new Option(w.label, w.word, w.word === chosen, w.word === chosen));
      for (const option of more) select.add(option);
    };
    fill($('carve'), words.carve, usual('carve'));
    fill($('ends'), words.ends, usual('ends'));
    for (const id of ['start', 'goal']) fill($(id), words.places, words[id], [new Option('a point', 'point')]);
  }

  ask({ kind: 'words' }).then((reply) => {
    words = reply.words;
    fillChoices();
    addSource(...FIRST_SOURCE);
    $('seed').value = String(Math.floor(Math.random() * 2147483647));
    showSize();
    make();
  });
}
