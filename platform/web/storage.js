// The program's home folder in the browser's storage (IndexedDB, in the record form
// of emscripten's IDBFS, so folders kept by earlier builds load as they are).
//
// Several tabs of the page share one storage, each with its own copy of the folder
// in memory. A tab therefore never writes its copy over the storage: it remembers
// what the storage held when the two last agreed (`base`, a time for each path) and
// writes only the files it changed itself, removes only the files it removed itself,
// and takes over what other tabs changed in the files it left alone. Each write is
// one transaction, started at once, so that a tab being closed still gets its
// changes through.
(function () {
  'use strict';
  const STORE = 'FILE_DATA';   // IDBFS's object store and its version
  const VERSION = 21;

  const storage = {
    root: '',
    db: null,
    base: new Map(),  // path -> modification time (ms) the tab and the storage agree on
    busy: false, again: false,
    writes: 0,        // transactions of this tab's changes completed
    merges: 0,        // reads of the storage completed
    failed: null,     // the last failure, as text
  };
  Module.optigradStorage = storage;

  const fail = (what, err) => {
    storage.failed = what + ': ' + (err && (err.message || err.name) || err);
    console.warn('optigrad: storage: ' + storage.failed);
  };

  const open = (done) => {
    if (storage.db) return done(null);
    let req;
    try {
      req = indexedDB.open(storage.root, VERSION);
    } catch (err) {
      return done(err);
    }
    req.onupgradeneeded = () => {
      const db = req.result;
      const files = db.objectStoreNames.contains(STORE) ? req.transaction.objectStore(STORE)
                                                       : db.createObjectStore(STORE);
      if (!files.indexNames.contains('timestamp'))
        files.createIndex('timestamp', 'timestamp', { unique: false });
    };
    req.onsuccess = () => {
      storage.db = req.result;
      // Another tab of a newer build may need the storage upgraded.
      storage.db.onversionchange = () => { storage.db.close(); storage.db = null; };
      done(null);
    };
    req.onerror = (e) => { e.preventDefault(); done(req.error); };
  };

  // The folder in memory: path -> modification time, for every file and folder in it.
  const localTimes = () => {
    const out = new Map();
    const walk = (dir) => {
      for (const name of FS.readdir(dir)) {
        if (name === '.' || name === '..') continue;
        const path = dir + '/' + name;
        const st = FS.stat(path);
        out.set(path, st.mtime.getTime());
        if (FS.isDir(st.mode)) walk(path);
      }
    };
    walk(storage.root);
    return out;
  };

  // The record IDBFS keeps for a path of the folder in memory.
  const localRecord = (path) => {
    const st = FS.stat(path);
    if (FS.isDir(st.mode)) return { timestamp: st.mtime, mode: st.mode };
    const contents = FS.readFile(path);
    return { timestamp: st.mtime, mode: st.mode, contents };
  };

  const putLocal = (path, rec) => {
    if (FS.isDir(rec.mode)) {
      FS.mkdirTree(path, rec.mode);
    } else {
      FS.writeFile(path, rec.contents);
      FS.chmod(path, rec.mode);
    }
    const t = rec.timestamp.getTime();
    FS.utime(path, t, t);
  };

  const removeLocal = (path) => {
    try {
      if (FS.isDir(FS.stat(path).mode)) FS.rmdir(path); else FS.unlink(path);
    } catch (err) {
      // A folder this tab has put files in stays.
    }
  };

  // Writes what this tab changed since it last agreed with the storage: one
  // transaction, begun before this returns. done(err) when it is through.
  storage.write = (done) => {
    if (!storage.db) return done(null);
    let local;
    try {
      local = localTimes();
    } catch (err) {
      return done(err);
    }
    const changed = [...local].filter(([p, t]) => storage.base.get(p) !== t).map(([p]) => p).sort();
    const removed = [...storage.base.keys()].filter((p) => !local.has(p)).sort().reverse();
    if (!changed.length && !removed.length) return done(null);
    let tx;
    try {
      tx = storage.db.transaction([STORE], 'readwrite');
      const files = tx.objectStore(STORE);
      for (const p of changed) files.put(localRecord(p), p);
      for (const p of removed) files.delete(p);
    } catch (err) {
      return done(err);
    }
    tx.oncomplete = () => {
      for (const p of changed) storage.base.set(p, local.get(p));
      for (const p of removed) storage.base.delete(p);
      storage.writes++;
      done(null);
    };
    tx.onabort = () => done(tx.error || 'the write was abandoned');
    if (tx.commit) tx.commit();
  };

  // Takes over what other tabs changed or removed in the storage, in the files this
  // tab left alone since it last agreed with it (a file changed here too stays as
  // this tab has it: its write comes next).
  storage.merge = (done) => {
    open((err) => {
      if (err) return done(err);
      let tx;
      try {
        tx = storage.db.transaction([STORE], 'readonly');
      } catch (e) {
        return done(e);
      }
      const files = tx.objectStore(STORE);
      const remote = new Map();
      const cursor = files.index('timestamp').openKeyCursor();
      cursor.onsuccess = () => {
        const c = cursor.result;
        if (c) {
          if (typeof c.primaryKey === 'string' && c.primaryKey.startsWith(storage.root + '/'))
            remote.set(c.primaryKey, c.key.getTime());
          c.continue();
          return;
        }
        const paths = new Set([...remote.keys(), ...storage.base.keys()]);
        const theirs = [...paths].filter((p) => remote.get(p) !== storage.base.get(p)).sort();
        const records = new Map();
        for (const p of theirs) {
          if (!remote.has(p)) continue;
          const get = files.get(p);
          get.onsuccess = () => records.set(p, get.result);
        }
        tx.oncomplete = () => {
          const local = localTimes();
          // Files and folders in path order, so that a folder comes before its files;
          // removals deepest first, so that a folder's files go before it.
          const order = theirs.filter((p) => remote.has(p))
            .concat(theirs.filter((p) => !remote.has(p)).reverse());
          for (const p of order) {
            if (local.get(p) !== storage.base.get(p)) continue;  // changed here as well
            try {
              if (remote.has(p)) putLocal(p, records.get(p)); else removeLocal(p);
            } catch (e) {
              fail('reading ' + p, e);
              continue;
            }
            if (remote.has(p)) storage.base.set(p, remote.get(p)); else storage.base.delete(p);
          }
          storage.merges++;
          done(null);
        };
      };
      cursor.onerror = (e) => { e.preventDefault(); done(cursor.error); };
      tx.onabort = () => done(tx.error || 'the read was abandoned');
    });
  };

  // Write, then merge; one at a time (a call meanwhile runs once more after).
  storage.sync = (done) => {
    if (storage.busy) {
      storage.again = true;
      return;
    }
    storage.busy = true;
    const end = () => {
      storage.busy = false;
      if (storage.again) {
        storage.again = false;
        storage.sync(done);
      } else if (done) {
        done();
      }
    };
    storage.write((err) => {
      if (err) fail('writing', err);
      storage.merge((err2) => {
        if (err2) fail('reading', err2);
        end();
      });
    });
  };

  // The folder as the storage has it, before the program starts.
  storage.load = (root, done) => {
    storage.root = root;
    open((err) => {
      if (err) return done(err);
      storage.merge(done);
    });
  };
})();
