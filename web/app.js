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
  '-r': ['Random points', 'count'],
  '--fill': ['Even fill', 'count'],
};
const SHAPES = ['circle', 'ellipse', 'heart', 'star', 'hexagon', 'ring'];
const FORMATS = { ps: 0, svg: 1, pdf: 2 };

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

  // Copies the C strings of args into the module's memory as argv.
  function callWithArgs(m, args, fn) {
    const enc = new TextEncoder();
    const ptrs = args.map((a) => {
      const bytes = enc.encode(a);
      const p = m._malloc(bytes.length + 1);
      m.HEAPU8.set(bytes, p);
      m.HEAPU8[p + bytes.length] = 0;
      return p;
    });
    const argv = m._malloc(4 * ptrs.length);
    ptrs.forEach((p, i) => { m.HEAP32[(argv >> 2) + i] = p; });
    const result = fn(ptrs.length, argv);
    ptrs.forEach((p) => m._free(p));
    m._free(argv);
    return result;
  }

  // The page's bytes, or null when the writer failed (its message printed).
  function written(m, format, solution, name) {
    const bytes = new TextEncoder().encode(name);
    const namePtr = m._malloc(bytes.length + 1);
    m.HEAPU8.set(bytes, namePtr);
    m.HEAPU8[namePtr + bytes.length] = 0;
    const n = m._TrimazeWrite(format, solution ? 1 : 0, namePtr);
    m._free(namePtr);
    if (n < 0) return null;
    const p = m._TrimazeOutput();
    return m.HEAPU8.slice(p, p + n);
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

  async function work(m, job) {
    lines = [];
    if (job.kind === 'make') {
      for (const file of job.files) {
        try { m.FS.unlink(file.name); } catch (e) { /* none yet */ }
        m.FS.writeFile(file.name, file.bytes);
      }
      self.postMessage({ kind: 'progress', text: 'Making the maze\u2026' });
      const t0 = performance.now();
      const status = callWithArgs(m, ['trimaze', ...job.args], m._TrimazeMake);
      const reply = { kind: 'made', id: job.id, status, lines };
      if (status === 0) {
        const cells = m._TrimazeCellCount();
        reply.corners = m.HEAPF64.slice(m._TrimazeCorners() >> 3, (m._TrimazeCorners() >> 3) + 6 * cells);
        const ends = m._TrimazeEndCount();
        reply.ends = Array.from(m.HEAP32.subarray(m._TrimazeEnds() >> 2, (m._TrimazeEnds() >> 2) + ends));
        reply.layout = Array.from(m.HEAPF64.subarray(m._TrimazeLayout() >> 3, (m._TrimazeLayout() >> 3) + 5));
        self.postMessage({ kind: 'progress', text: 'Writing the page\u2026' });
        reply.svg = written(m, FORMATS.svg, job.solution, 'the page');
      }
      reply.ms = performance.now() - t0;
      self.postMessage(reply);
    } else if (job.kind === 'route') {
      const n = m._TrimazeFindRoute(job.cell);
      const p = m._TrimazeRoute() >> 2;
      self.postMessage({ kind: 'route', id: job.id, cells: Array.from(m.HEAP32.subarray(p, p + n)) });
    } else if (job.kind === 'write') {
      const bytes = written(m, FORMATS[job.format], job.solution, job.name);
      self.postMessage({ kind: 'written', id: job.id, bytes, lines });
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

  // Point sources: rows of kind and counts, in command-line order.
  function addSource(kind, a, b) {
    const row = document.createElement('div');
    row.className = 'source';
    const select = document.createElement('select');
    select.setAttribute('aria-label', 'Point source');
    for (const [flag, [name]] of Object.entries(SOURCES)) select.add(new Option(name, flag));
    select.value = kind;
    const counts = [a, b].map((v) => {
      const input = document.createElement('input');
      input.type = 'number';
      input.value = v;
      input.step = '1';
      return input;
    });
    const labels = counts.map(() => document.createElement('label'));
    labels.forEach((l, i) => l.appendChild(counts[i]));
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.textContent = 'Remove';
    remove.onclick = () => { row.remove(); };
    function relabel() {
      const names = SOURCES[select.value];
      labels.forEach((l, i) => {
        l.hidden = names[i + 1] === undefined;
        counts[i].setAttribute('aria-label', names[i + 1] || '');
        l.title = names[i + 1] || '';
      });
    }
    select.onchange = relabel;
    relabel();
    row.append(select, ...labels, remove);
    $('sources').appendChild(row);
  }

  // A word as a POSIX shell reads it back, quoted as the program quotes it.
  function quote(word) {
    return /^[A-Za-z0-9_=.,/:@%+-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
  }

  // The command line of the controls, as the program's arguments.
  function commandLine() {
    const args = [];
    const [minx, maxx, miny, maxy] = ['minx', 'maxx', 'miny', 'maxy'].map((id) => $(id).value.trim());
    if (minx !== '72' || maxx !== '540') args.push('-x', minx, maxx);
    if (miny !== '72' || maxy !== '720') args.push('-y', miny, maxy);
    args.push('-d', $('seed').value.trim());
    for (const row of $('sources').children) {
      const kind = row.querySelector('select').value;
      const counts = Array.from(row.querySelectorAll('input')).map((i) => i.value.trim());
      args.push(kind, ...counts.slice(0, SOURCES[kind].length - 1));
    }
    if (pointFile) args.push('-i', pointFile.name);
    const carve = $('carve').value, braid = $('braid').value.trim();
    if (carve !== 'sweep') args.push('--carve=' + carve);
    if (braid !== '0') args.push('--braid=' + braid);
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

  // A value the program would read as something else gets its message here.
  function problem(args) {
    if (args.includes('')) return 'Every count and coordinate needs a value';
    for (let i = 0; i < args.length; ++i) {
      if (/^-[xy]$/.test(args[i])) {
        for (let k = 1; k <= 2; ++k)
          if (!Number.isFinite(Number(args[i + k]))) return 'Not a number: ' + args[i + k];
      }
      if (/^(-[dutbcsr]|--fill)$/.test(args[i])) {
        const n = SOURCES[args[i]] ? SOURCES[args[i]].length - 1 : 1;
        for (let k = 1; k <= n; ++k)
          if (!/^-?\d+$/.test(args[i + k])) return 'Not a whole number: ' + args[i + k];
      }
    }
    return '';
  }

  function showMessages(lines) {
    $('messages').textContent = lines.filter((l) => !l.startsWith('trimaze 1.0')).join('\n');
  }

  async function make() {
    const args = commandLine();
    $('command').textContent = 'trimaze ' + args.map(quote).join(' ');
    const bad = problem(args);
    if (bad) { $('messages').textContent = bad; return; }
    const t0 = performance.now();
    const files = [pointFile, $('shape').value === 'file' ? shapeFile : null].filter((f) => f);
    const reply = await ask({ kind: 'make', args, files, solution: $('solution').checked });
    showMessages(reply.lines);
    if (reply.status !== 0) {
      $('progress').textContent = 'No maze';
      return;
    }
    maze = { ...reply, args, solution: $('solution').checked, route: [] };
    showMaze();
    $('progress').textContent = `${reply.corners.length / 6} cells, made in ${Math.round(performance.now() - t0)} ms`;
    document.body.dataset.made = String(reply.id);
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
    $('overlay').setAttribute('viewBox', `0 0 ${w * 100} ${h * 100}`);
    paintOverlay();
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

  // The viewer's colours: the route dark blue under the ends; the first end
  // cell in the maze's order red, the others green.
  function paintOverlay() {
    const parts = [];
    if (maze.route.length)
      parts.push(`<path fill="rgb(0,26,128)" fill-opacity="0.85" d="${maze.route.map(cellPath).join('')}"/>`);
    maze.ends.forEach((cell, k) =>
      parts.push(`<path fill="${k === 0 ? '#f00' : '#0f0'}" d="${cellPath(cell)}"/>`));
    $('overlay').innerHTML = parts.join('');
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
    const reply = await ask({ kind: 'route', cell });
    maze.route = reply.cells;
    paintOverlay();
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

  // ---- Downloads: the writers' bytes, and PNG from the SVG by the browser.

  function save(bytes, name, type) {
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([bytes], { type }));
    a.download = name;
    document.body.appendChild(a);
    a.click();
    a.remove();
  }

  async function download(format, solution) {
    if (!maze) return;
    const base = solution ? 'solution' : 'maze';
    if (format === 'png') {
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
      canvas.toBlob((blob) => save(blob, base + '.png', 'image/png'), 'image/png');
      return;
    }
    const reply = await ask({ kind: 'write', format, solution, name: base + '.' + format });
    if (!reply.bytes) { showMessages(reply.lines); return; }
    const types = { svg: 'image/svg+xml', pdf: 'application/pdf', ps: 'application/postscript' };
    save(reply.bytes, base + '.' + format, types[format]);
  }

  // ---- Controls.

  $('add-source').onclick = () => addSource('-r', 100, '');
  $('new-maze').onclick = () => { $('seed').value = String(Math.floor(Math.random() * 2147483647)); make(); };
  $('make').onclick = make;
  $('solution').onchange = make;
  for (const id of ['paper', 'margin', 'line-width', 'dpi', 'carve', 'braid']) $(id).onchange = make;
  $('point-file').onchange = async () => {
    const f = $('point-file').files[0];
    pointFile = f ? { name: f.name.replace(/[^A-Za-z0-9_.-]/g, '_'), bytes: new Uint8Array(await f.arrayBuffer()) } : null;
    document.body.dataset.pointFile = pointFile ? pointFile.name : '';
  };
  // An SVG drawing is rendered here, as the program would render it with
  // librsvg (its larger side 2048 pixels), and handed over as a PNG under
  // its own name: the program tells a file's kind by its content.
  async function renderedSvg(file) {
    const url = URL.createObjectURL(file);
    try {
      const image = new Image();
      await new Promise((resolve, reject) => { image.onload = resolve; image.onerror = reject; image.src = url; });
      const w = image.naturalWidth || 2048, h = image.naturalHeight || 2048;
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
        shapeFile = { name, bytes: svg ? await renderedSvg(f) : bytes };
      } catch (e) {
        $('messages').textContent = 'Can not use shape ' + name + ': the browser could not render it';
      }
      $('shape').value = 'file';
    }
    document.body.dataset.shapeFile = shapeFile ? shapeFile.name : '';
    make();
  };
  $('shape').onchange = make;
  for (const b of document.querySelectorAll('[data-format]'))
    b.onclick = () => download(b.dataset.format, b.dataset.solution === '1');

  addSource('-t', 22, 28);
  $('seed').value = String(Math.floor(Math.random() * 2147483647));
  make();
}
