// The page around the program: the canvas the browser host paints on, the
// listeners that hand keys, the mouse and the wheel to the program, the tone, the
// program's home folder in the browser's storage, downloads and printing.
// The program side is platform/host_browser.cpp.
(function () {
  'use strict';
  const HOME = '/optigrad';  // the program's home: settings, error log, saved results
  const DATA = '/data';      // the fonts and the help, packed with the program

  const page = {
    canvas: null, view: null, source: null, sourceCtx: null, step: null, stepCtx: null,
    width: 0, height: 0,
    wakeUp: null,
    wakeups: 0,   // waits that ended (input or time): an idle tab has none
    yields: 0,    // moments the working program gave the browser
    idle: false,  // the program waits for the user, with nothing else to do
    running: false, // the program has started
    syncing: false, synced: 0,
    kept: 0,        // writes of the settings and files when the page was hidden
    quiet: false,
    unsaved: false, // the last table was neither written nor printed
    audio: null, audioIdle: null,
    ended: false,
    lines: [],
  };
  Module.optigradPage = page;

  Module.thisProgram = HOME + '/optigrad';
  Module.print = (text) => { if (!page.quiet) page.say(text); };
  Module.printErr = (text) => { console.warn(text); page.say(text); };
  Module.preRun = Module.preRun || [];
  Module.preRun.push(() => {
    ENV.OPTIGRAD_HOME = HOME;
    ENV.HOME = HOME;  // a name typed as ~/... is kept with the rest of the user's files
    ENV.OPTIGRAD_DATA = DATA;
    ENV.OPTIGRAD_NET = 'off';
    if (new URLSearchParams(location.search).get('scale') === 'integer') ENV.OPTIGRAD_SCALE = 'integer';
    // The folder lives in memory; platform/web/storage.js keeps it in the browser's
    // storage file by file. (Not IDBFS: its every fsync would write this tab's copy
    // of the whole folder over the storage, other tabs' files removed.)
    FS.mkdir(HOME);
    // The file selector starts in the kept folder, and the root lists only that
    // folder: the browser's own folders (/dev, /tmp, the packed data …) are of no
    // use to the user, and a file saved there would not be kept.
    FS.chdir(HOME);
    const root = FS.lookupPath('/').node;
    const ops = root.node_ops;
    const kept = HOME.substring(1);
    root.node_ops = Object.assign({}, ops, {
      readdir: (node) => ops.readdir(node).filter((n) => n === '.' || n === '..' || n === kept),
    });
    addRunDependency('optigrad-home');
    Module.optigradStorage.load(HOME, (err) => {
      if (err) page.notice('Хранилище браузера недоступно: файлы программы не сохранятся.');
      removeRunDependency('optigrad-home');
    });
  });
  // The program's end travels up as an ExitStatus from where the waiting program
  // was resumed: that is no error of the page.
  const isEnd = (x) => typeof ExitStatus !== 'undefined' && x instanceof ExitStatus;
  window.addEventListener('error', (e) => { if (isEnd(e.error)) e.preventDefault(); });
  window.addEventListener('unhandledrejection', (e) => { if (isEnd(e.reason)) e.preventDefault(); });

  Module.onRuntimeInitialized = () => {
    page.running = true;
    if (!window.optigradLoad.failed) document.getElementById('status').style.display = 'none';
  };

  // ---- Loading: the program (.wasm) and its data (.data), with how far they came ----

  const load = window.optigradLoad;
  const files = {};  // name -> [bytes come, bytes in all (0: not known yet)]
  const kb = (n) => Math.round(n / 1024).toLocaleString('ru-RU');
  load.progress = (name, done, total) => {
    files[name] = [done, total];
    if (load.failed) return;
    let come = 0, all = 0, known = true;
    for (const f of Object.values(files)) {
      come += f[0];
      all += f[1];
      if (!f[1]) known = false;
    }
    document.getElementById('status').textContent = 'Загрузка программы… ' + kb(come) +
      (known && Object.keys(files).length === 2 ? ' КБ из ' + kb(all) + ' КБ' : ' КБ');
  };
  // The data file's loader reports as "… (loaded/total)".
  Module.setStatus = (text) => {
    const m = /\((\d+)\/(\d+)\)/.exec(text || '');
    if (m) load.progress('optigrad.data', +m[1], +m[2]);
  };
  Module.onAbort = (what) => load.fail('Программа не запустилась: ' + what);

  // The program fetched here rather than by the loader, to show its progress and to
  // say in words what went wrong.
  const wasmUrl = document.currentScript ? document.currentScript.src.replace(/\.js(\?.*)?$/, '.wasm')
                                         : 'optigrad.wasm';
  Module.instantiateWasm = (imports, receive) => {
    const name = wasmUrl.replace(/.*\//, '').replace(/\?.*/, '');
    const xhr = new XMLHttpRequest();
    xhr.open('GET', wasmUrl);
    xhr.responseType = 'arraybuffer';
    xhr.onprogress = (e) => load.progress(name, e.loaded, e.lengthComputable ? e.total : 0);
    const missing = (why) => load.fail('Не удалось загрузить файл программы ' + name + ' (' + why +
                                       ').\nПроверьте, что все файлы страницы лежат рядом с ней.');
    xhr.onerror = () => missing('нет связи с сервером');
    xhr.onload = () => {
      if (xhr.status !== 200) return missing('ответ сервера: ' + xhr.status + ' ' + xhr.statusText);
      load.progress(name, xhr.response.byteLength, xhr.response.byteLength);
      WebAssembly.instantiate(xhr.response, imports).then(
        (r) => receive(r.instance, r.module),
        (err) => load.fail('Файл программы ' + name + ' испорчен: ' + err.message +
                           '.\nСоберите страницу заново (scripts/web.sh).'));
    };
    xhr.send();
    return {};
  };

  // ---- The picture ----

  page.showScreen = (width, height) => {
    page.width = width;
    page.height = height;
    if (!page.canvas) page.setUp();
    page.source.width = width;
    page.source.height = height;
    page.canvas.style.display = 'block';
    document.getElementById('keys').style.display = 'block';
    document.getElementById('console').style.display = 'none';
    page.fit();
    page.canvas.focus();
  };

  page.closeScreen = () => {
    if (page.canvas) page.canvas.style.display = 'none';
    document.getElementById('keys').style.display = 'none';
    document.getElementById('console').style.display = 'block';
  };

  // The canvas in device pixels; the program lays the picture out in it.
  page.fit = () => {
    if (page.ended) return;
    const c = page.canvas;
    const ratio = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(c.clientWidth * ratio));
    const h = Math.max(1, Math.round(c.clientHeight * ratio));
    if (c.width !== w || c.height !== h) {
      c.width = w;
      c.height = h;
    }
    Module._optigrad_layout(w, h);
  };

  // The screen (RGBA) scaled nearest-neighbour to an integer multiple (stepW x
  // stepH), then smoothly into the 4:3 area (x, y, w, h).
  page.paint = (rgba, width, height, x, y, w, h, stepW, stepH) => {
    page.shown = { x, y, w, h };
    const pixels = new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4);
    page.sourceCtx.putImageData(new ImageData(pixels, width, height), 0, 0);
    if (page.step.width !== stepW || page.step.height !== stepH) {
      page.step.width = stepW;
      page.step.height = stepH;
    }
    page.stepCtx.imageSmoothingEnabled = false;
    page.stepCtx.drawImage(page.source, 0, 0, stepW, stepH);
    const v = page.view;
    v.fillStyle = '#000';
    v.fillRect(0, 0, page.canvas.width, page.canvas.height);
    v.imageSmoothingEnabled = true;
    v.imageSmoothingQuality = 'high';
    v.drawImage(page.step, x, y, w, h);
  };

  // The program's screen as the page shows it (before scaling), RGBA.
  page.screen = () => page.sourceCtx.getImageData(0, 0, page.width, page.height).data;

  // ---- Input ----

  const domMods = (e) => (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
    (e.getModifierState && e.getModifierState('AltGraph') ? 8 : 0) | (e.metaKey ? 16 : 0);
  const domLocks = (e) => !e.getModifierState ? 0 :
    (e.getModifierState('CapsLock') ? 1 : 0) | (e.getModifierState('NumLock') ? 2 : 0) |
    (e.getModifierState('ScrollLock') ? 4 : 0);
  const buttonBit = (b) => (b === 0 ? 1 : b === 2 ? 2 : b === 1 ? 4 : 0);

  page.wake = () => { if (page.wakeUp) page.wakeUp(); };

  // Resolves when the page hands over input, or after ms (ms < 0: only on input).
  page.wait = (ms) => new Promise((resolve) => {
    let timer = null;
    page.idle = ms < 0;
    page.wakeUp = () => {
      if (timer !== null) clearTimeout(timer);
      page.wakeUp = null;
      page.idle = false;
      page.wakeups++;
      resolve(0);
    };
    if (ms >= 0) timer = setTimeout(page.wakeUp, ms);
  });

  // Back to the browser at once (no timer, which the browser would slow down).
  const channel = new MessageChannel();
  let yielded = null;
  channel.port1.onmessage = () => { const done = yielded; yielded = null; done(0); };
  page.yieldToBrowser = () => new Promise((resolve) => {
    page.yields++;
    yielded = resolve;
    channel.port2.postMessage(0);
  });

  page.pointer = (kind, e, button) => {
    if (page.ended) return;
    const r = page.canvas.getBoundingClientRect();
    const ratio = page.canvas.width / Math.max(r.width, 1);
    Module._optigrad_pointer(kind, (e.clientX - r.left) * ratio, (e.clientY - r.top) * ratio, button);
    page.wake();
  };

  // Strings on the program's stack for one call. The exported function is called
  // directly: while the program waits, ccall would take any call for one that
  // waits too and answer with a promise.
  const onStack = (text) => {
    const size = lengthBytesUTF8(text) + 1;
    const at = stackAlloc(size);
    stringToUTF8(text, at, size);
    return at;
  };

  // Whether the program takes the key (the browser's own meaning is then stopped).
  page.key = (code, key, mods, locks) => {
    const top = stackSave();
    try {
      return Module._optigrad_key(onStack(code), onStack(key), mods, locks) !== 0;
    } finally {
      stackRestore(top);
    }
  };

  // Text that came as text (a paste, a soft keyboard, dictation) to the program.
  page.typeText = (text) => {
    if (page.ended || !text) return;
    const top = stackSave();
    try {
      Module._optigrad_text(onStack(text));
    } finally {
      stackRestore(top);
    }
    page.wake();
  };

  // A press of a named key that came without a keyboard event of its own (a soft
  // keyboard's Enter or deletion).
  page.press = (key) => {
    if (page.key(key, key, 0, 0)) page.wake();
  };

  page.setUp = () => {
    const c = page.canvas = document.getElementById('screen');
    page.view = c.getContext('2d');
    page.source = document.createElement('canvas');
    page.sourceCtx = page.source.getContext('2d');
    page.step = document.createElement('canvas');
    page.stepCtx = page.step.getContext('2d');

    const onKey = (e) => {
      if (page.ended || e.isComposing) return;
      page.startAudio();
      if (page.key(e.code, e.key, domMods(e), domLocks(e))) {
        e.preventDefault();
        page.wake();
      }
    };
    c.addEventListener('keydown', onKey);
    // The hidden text field: on a touch screen it holds the focus, so that the soft
    // keyboard opens; what it gets typed goes to the program and the field is emptied
    // again (its two blanks let a deletion be seen).
    const typing = page.typing = document.getElementById('typing');
    const EMPTY = '  ';
    typing.value = EMPTY;
    typing.addEventListener('keydown', onKey);
    // A word being composed (a soft keyboard's suggestions, an input method) goes
    // over whole when it is done.
    typing.addEventListener('compositionend', (e) => {
      page.typeText(e.data);
      typing.value = EMPTY;
    });
    typing.addEventListener('input', (e) => {
      const type = e.inputType || '';
      if (e.isComposing || type === 'insertCompositionText') return;
      if (type.startsWith('delete')) page.press('Backspace');
      else if (type === 'insertLineBreak' || type === 'insertParagraph') page.press('Enter');
      else if (typing.value !== EMPTY) page.typeText(e.data || typing.value.replace(/^ {1,2}/, ''));
      typing.value = EMPTY;
    });
    c.addEventListener('pointerdown', (e) => {
      if (e.pointerType === 'touch' || e.pointerType === 'pen') setTimeout(() => typing.focus(), 0);
    });
    // Paste (Ctrl+V, which the program leaves to the browser, or the browser's menu)
    // types into the field that has the cursor.
    document.addEventListener('paste', (e) => {
      const text = e.clipboardData && e.clipboardData.getData('text/plain');
      if (!text || page.ended) return;
      e.preventDefault();
      page.typeText(text);
    });
    c.addEventListener('mousedown', (e) => {
      if (!e.sourceCapabilities || !e.sourceCapabilities.firesTouchEvents) c.focus();
      page.startAudio();
      e.preventDefault();
      page.pointer(1, e, buttonBit(e.button));
    });
    // A release outside the canvas still ends the press.
    window.addEventListener('mouseup', (e) => page.pointer(2, e, buttonBit(e.button)));
    c.addEventListener('mousemove', (e) => page.pointer(0, e, 0));
    c.addEventListener('contextmenu', (e) => e.preventDefault());
    let wheelRest = 0;
    c.addEventListener('wheel', (e) => {
      e.preventDefault();
      if (page.ended) return;
      // Lines or pages count as notches; pixels by about a hundred a notch.
      wheelRest += e.deltaMode === 0 ? e.deltaY / 100 : e.deltaMode === 1 ? e.deltaY / 3 : e.deltaY;
      let notches = Math.trunc(wheelRest);
      if (notches === 0 && Math.abs(e.deltaY) > 0 && Math.abs(wheelRest) >= 0.3)
        notches = Math.sign(wheelRest);
      if (notches === 0) return;
      wheelRest = 0;
      Module._optigrad_wheel(notches);
      page.wake();
    }, { passive: false });
    window.addEventListener('resize', () => page.fit());
  };

  // ---- The tone: a square wave; the audio stops a while after the tone does ----

  page.startAudio = () => {
    if (page.audio || typeof AudioContext === 'undefined') return;
    try {
      const a = new AudioContext();
      const osc = a.createOscillator();
      const gain = a.createGain();
      osc.type = 'square';
      gain.gain.value = 0;
      osc.connect(gain).connect(a.destination);
      osc.start();
      page.audio = { context: a, osc, gain };
      page.audioRest();
    } catch (err) {
      page.audio = null;
    }
  };

  page.audioRest = () => {
    clearTimeout(page.audioIdle);
    page.audioIdle = setTimeout(() => { page.audioIdle = null; page.audio.context.suspend(); }, 1500);
  };

  page.tone = (hz) => {
    const a = page.audio;
    if (!a) return;
    const now = a.context.currentTime;
    if (hz > 0) {
      clearTimeout(page.audioIdle);
      page.audioIdle = null;
      if (a.context.state === 'suspended') a.context.resume();
      a.osc.frequency.setValueAtTime(hz, now);
      a.gain.gain.setValueAtTime(0.05, now);
    } else {
      a.gain.gain.setValueAtTime(0, now);
      if (page.audioIdle === null) page.audioRest();
    }
  };

  // ---- Files ----

  // Hands what the program changed in its home folder to the browser's storage, and
  // takes over what other tabs changed there (platform/web/storage.js).
  page.syncFiles = () => {
    page.syncing = true;
    Module.optigradStorage.sync(() => {
      page.syncing = false;
      page.synced++;
    });
  };

  // The tab may be closed or thrown away while hidden, without the program's exit
  // question: the program writes its settings now, and the changed files go to the
  // storage at once (one transaction, begun before the page is gone).
  page.keep = () => {
    if (page.running && !page.ended) {
      page.quiet = true;  // the program's words on writing its settings are for its end
      try {
        Module._optigrad_keep();
      } catch (err) {
        console.warn('optigrad: settings: ' + err);
      } finally {
        page.quiet = false;
      }
    }
    Module.optigradStorage.write((err) => {
      if (err) console.warn('optigrad: storage: ' + err);
      page.kept++;
    });
  };
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') page.keep();
  });
  window.addEventListener('pagehide', () => page.keep());
  // The last table was neither written nor printed: the browser asks before the tab
  // is left.
  window.addEventListener('beforeunload', (e) => {
    if (page.ended || !page.unsaved) return;
    e.preventDefault();
    e.returnValue = '';
  });
  page.noteUnsaved = (unsaved) => { page.unsaved = !!unsaved; };

  // The tab's title follows the window the user works in.
  const TITLE = document.title;
  page.title = (text) => {
    const t = text.replace(/[\s!.]+$/, '');
    document.title = t ? t + ' — optigrad' : TITLE;
  };

  page.offerFile = (name, bytes) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = name.substring(name.lastIndexOf('/') + 1) || 'optigrad.txt';
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  };

  // Part of the screen (x1..x2, y1..y2 in screen pixels, inclusive) as the page
  // shows it, downloaded as a PNG.
  page.offerPicture = (x1, y1, x2, y2, name) => {
    const s = page.shown;
    if (!s) return;
    const left = Math.floor(s.x + x1 * s.w / page.width);
    const top = Math.floor(s.y + y1 * s.h / page.height);
    const right = Math.ceil(s.x + (x2 + 1) * s.w / page.width);
    const bottom = Math.ceil(s.y + (y2 + 1) * s.h / page.height);
    const cut = document.createElement('canvas');
    cut.width = Math.max(right - left, 1);
    cut.height = Math.max(bottom - top, 1);
    cut.getContext('2d').drawImage(page.canvas, left, top, cut.width, cut.height,
                                   0, 0, cut.width, cut.height);
    cut.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
    }, 'image/png');
  };

  const escapeHtml = (s) => s.replace(/[&<>"]/g, (c) =>
    ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);

  // The printout as text in a new tab, which asks for the browser's print dialog.
  page.print = (text) => {
    const html = '<!DOCTYPE html><html lang="ru"><meta charset="utf-8"><title>optigrad: ' +
      'результат</title><pre style="font: 11pt/1.2 monospace">' + escapeHtml(text) +
      '</pre><script>window.addEventListener("load", () => window.print());</scr' + 'ipt></html>';
    const url = URL.createObjectURL(new Blob([html], { type: 'text/html' }));
    if (!window.open(url, '_blank'))
      page.notice('Браузер не дал открыть вкладку для печати: <a href="' + url +
                  '" target="_blank">открыть результат</a>');
  };

  page.notice = (html) => {
    const n = document.getElementById('notice');
    n.innerHTML = html;
    n.style.display = 'block';
  };

  // ---- Text mode and the end ----

  page.say = (text) => {
    page.lines.push(text);
    document.getElementById('text').textContent = page.lines.join('\n');
  };

  page.finished = () => {
    page.ended = true;
    page.syncFiles();
    page.closeScreen();
    const again = document.getElementById('again');
    again.hidden = false;
    again.querySelector('button').addEventListener('click', () => location.reload());
  };
})();
