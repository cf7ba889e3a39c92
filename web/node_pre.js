// The program's name as the program prints it ("Try trimaze -h for help").
Module['thisProgram'] = 'trimaze';

// Signals. Node runs the program's main to its end without returning to its
// event loop, so no signal handler of Node's could run during a page, and a
// signal would end the process leaving the page's temporary file behind. So
// the program runs in a worker thread, and the main thread only waits: it
// keeps the names of the temporary files the program has made (the program
// tells them, app/output_file.cpp), and when a signal that ends a process
// comes, it stops the worker, removes those files and ends the process by
// that same signal, as the native program does. Standard output and error
// are written by the worker straight to the process's descriptors, as they
// would be without it; the worker's exit status is the process's.
(function () {
  var threads = require('worker_threads');
  var kWorkerMark = 'trimaze-worker';
  if (!threads.isMainThread) {
    if (threads.workerData !== kWorkerMark) return;  // someone else's worker: run as is
    // The module's own messages (an abort) go straight to the descriptors as
    // well: the worker's process.stdout and process.stderr are streams the
    // main thread would have to pass on.
    Module['print'] = function (text) {
      require('fs').writeSync(1, text + '\n');
    };
    Module['printErr'] = function (text) {
      require('fs').writeSync(2, text + '\n');
    };
    Module['noteTemporary'] = function (slot, path) {
      threads.parentPort.postMessage({slot: slot, path: path});
    };
    // Node ignores SIGPIPE and SIGXFSZ in its processes, so a write to a
    // reader that left, or past a file size limit, fails instead of ending the
    // process. The native program ends by the signal there: the worker asks
    // the main thread to end the process so and waits, before the program
    // could report the failure.
    var fs = require('fs');
    var writeSync = fs.writeSync;
    var pause = new Int32Array(new SharedArrayBuffer(4));
    fs.writeSync = function () {
      try {
        return writeSync.apply(fs, arguments);
      } catch (e) {
        var sig = e.code === 'EPIPE' ? 'SIGPIPE' : e.code === 'EFBIG' ? 'SIGXFSZ' : null;
        if (sig !== null) {
          threads.parentPort.postMessage({signal: sig});
          Atomics.wait(pause, 0, 0, 10000);
        }
        throw e;
      }
    };
    return;
  }

  // The signals whose default action ends the process: those of the native
  // program's handler (app/output_file.cpp), less the faults (SIGSEGV, SIGBUS,
  // SIGILL, SIGFPE), which V8 handles itself and which no JavaScript may
  // answer.
  var endings = ['SIGHUP', 'SIGINT', 'SIGQUIT', 'SIGTRAP', 'SIGABRT', 'SIGUSR1', 'SIGUSR2',
                 'SIGPIPE', 'SIGALRM', 'SIGTERM', 'SIGXCPU', 'SIGXFSZ', 'SIGVTALRM', 'SIGPROF',
                 'SIGPOLL', 'SIGSYS'];
  var fs = require('fs');
  var temporaries = new Map();  // slot -> path
  var ending = null;            // the signal that ends the run
  // The worker's stdout and stderr streams are not passed on to this
  // thread's: that would open process.stdout here, which makes a pipe behind
  // it non-blocking, and the program's writes would fail on a full pipe.
  var worker = new threads.Worker(__filename, {
    argv: process.argv.slice(2),
    workerData: kWorkerMark,
    stdout: true,
    stderr: true
  });
  function end(sig) {
    if (ending !== null) return;
    ending = sig;
    worker.terminate();
  }
  endings.forEach(function (sig) {
    process.on(sig, end);
  });
  worker.on('message', function (m) {
    if (m.signal) {
      end(m.signal);
    } else if (m.path) {
      temporaries.set(m.slot, m.path);
    } else {
      temporaries.delete(m.slot);
    }
  });
  worker.on('error', function (e) {
    fs.writeSync(2, (e && e.stack ? e.stack : String(e)) + '\n');
  });
  // Every message the worker sent has been seen by now.
  worker.on('exit', function (status) {
    if (ending === null) process.exit(status);
    temporaries.forEach(function (path) {
      try {
        fs.unlinkSync(path);
      } catch (e) {
      }
    });
    // Without a listener the signal has its default action again.
    process.removeAllListeners(ending);
    process.kill(process.pid, ending);
    // Should the signal not end the process at once.
    setTimeout(function () {
      process.exit(128 + require('os').constants.signals[ending]);
    }, 1000);
  });
  // This thread neither makes nor runs the module.
  Module['noInitialRun'] = true;
  Module['instantiateWasm'] = function () {
    return {};
  };
})();
