// The page of a presentation: its picture played by the viewer's engine,
// its sounds started at their frames through Web Audio once the reader
// turns sound on, and the About panel. Everything it uses is in the page.
'use strict';
(function () {
  const MIDI = 100, WAVE = 101, MP3 = 102;
  // Frames reach the page this long before they are due, so that their
  // sounds can be scheduled ahead on the audio clock.
  const LEAD_MS = 60;
  const data = JSON.parse(document.getElementById('pellux-data').textContent);
  const canvas = document.getElementById('picture');
  const context2d = canvas.getContext('2d', { alpha: false });
  const soundButton = document.getElementById('sound');
  const aboutButton = document.getElementById('about-button');
  const about = document.getElementById('about');

  function bytesOf(base64) {
    const text = atob(base64);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return bytes;
  }

  function showProblem(message) {
    const problem = document.getElementById('problem');
    problem.textContent = message;
    problem.hidden = false;
  }

  // What the page did, for whoever looks (the browser tests among them).
  const record = { frames: [], soundStarts: [], frameCount: 0, width: 0, height: 0, finished: false,
                   // The audio clock against the page's: when a start is heard.
                   audioClock: function () { return audio && audio.getOutputTimestamp ? audio.getOutputTimestamp() : null; } };
  window.pelluxPage = record;

  // --- About -------------------------------------------------------------
  function textOrLink(element, text, link) {
    if (link) {
      const a = document.createElement('a');
      a.href = link;
      a.rel = 'noopener noreferrer';
      a.target = '_blank';
      a.textContent = text;
      element.appendChild(a);
    } else {
      element.textContent = text;
    }
  }
  if (data.title) document.title = data.title;
  textOrLink(document.getElementById('author'), data.author, null);
  textOrLink(document.getElementById('homepage'), data.homePage, data.homePageLink);
  textOrLink(document.getElementById('pellux-web'), data.pelluxWeb, data.pelluxWeb);
  const notes = document.getElementById('sound-notes');
  for (const sound of data.sounds) {
    if (sound.data) continue;
    const item = document.createElement('li');
    item.textContent = sound.note;
    notes.appendChild(item);
  }
  aboutButton.addEventListener('click', function (event) {
    event.stopPropagation();
    about.hidden = !about.hidden;
    aboutButton.setAttribute('aria-expanded', String(!about.hidden));
    turnSoundOn();
  });

  // --- Sound -------------------------------------------------------------
  // The page decides nothing about when its sounds start: export played the
  // presentation through the viewer's own window and recorded which slot
  // its frame handler started or stopped at which painted frame (an
  // opening, then a steady pass that repeats); the page replays that at
  // the frames it paints. What a start does is the sound layer's: a WAV
  // starts from its beginning on the one WAV channel, replacing the one
  // playing; a MIDI or MP3 sound goes on from where it was stopped, and
  // once played to its end stays silent.
  let audio = null;       // the AudioContext once sound is on
  let output = null;      // its gain: the sound button mutes it
  let soundReady = false; // the sounds are decoded
  const playing = new Map();  // slot -> its AudioBufferSourceNode
  // Where each slot is as the viewer plays it, heard or not: seconds
  // played before, and since when (page time) it plays, or null.
  const state = data.sounds.map(function () { return { played: 0, since: null }; });

  function cueTable(cues) {
    const table = new Map();
    for (const [sequence, slot, play] of cues) {
      if (!table.has(sequence)) table.set(sequence, []);
      table.get(sequence).push({ slot: slot, play: play === 1 });
    }
    return table;
  }
  const script = data.script;
  const opening = cueTable(script.opening);
  const steady = cueTable(script.steady);
  function cuesAt(sequence) {
    if (script.steadyFrom >= 0 && sequence >= script.steadyFrom)
      return steady.get((sequence - script.steadyFrom) % script.steadyLength) || [];
    return opening.get(sequence) || [];
  }
  record.cuesAt = cuesAt;
  record.soundBuffer = function (slot) { return data.sounds[slot].buffer || null; };
  record.soundSkip = function (slot) { return data.sounds[slot].skip || 0; };

  // Seconds before an MP3 made at export time begins in its decoded buffer.
  // Its gapless header tells decoders to drop the encoder's priming and the
  // padding after the sound; one that does gives exactly the sound's length.
  // What a decoder gives beyond that is priming it kept (all of it, or the
  // part it does not take for its own decoder's) and, with it, the padding
  // after the sound, which export made far shorter than the priming.
  function primingKept(encoded, buffer) {
    const extra = buffer.duration - encoded.length / encoded.rate;
    return Math.max(0, extra - encoded.trailing / encoded.rate);
  }

  // The audio clock's time at which a sound is heard at `atPageMs` on the
  // page's clock: through the output's own timestamp, which counts the
  // output's latency, where the browser gives one.
  function audioTimeAt(atPageMs) {
    let when;
    const stamp = audio.getOutputTimestamp ? audio.getOutputTimestamp() : null;
    if (stamp && stamp.performanceTime > 0) {
      when = stamp.contextTime + (atPageMs - stamp.performanceTime) / 1000;
    } else {
      when = audio.currentTime + (atPageMs - performance.now()) / 1000 - (audio.outputLatency || audio.baseLatency || 0);
    }
    return Math.max(audio.currentTime, when);
  }

  function positionAt(slot, atPageMs) {
    const at = state[slot];
    return at.played + (at.since === null ? 0 : Math.max(0, atPageMs - at.since) / 1000);
  }

  // Hears slot from `atPageMs`, where the viewer is in it then.
  function sound(slot, atPageMs, sequence, joined) {
    const sound = data.sounds[slot];
    const offset = positionAt(slot, atPageMs);
    const when = audioTimeAt(atPageMs);
    silence(slot, atPageMs);
    const heard = !!sound.buffer && offset < sound.buffer.duration - sound.skip;
    record.soundStarts.push({ slot: slot, kind: sound.kind, sequence: sequence, audioTime: when, included: !!sound.buffer,
                              offset: offset, heard: heard, joined: !!joined });
    if (!heard) return;
    const source = audio.createBufferSource();
    source.buffer = sound.buffer;
    source.connect(output);
    source.onended = function () { if (playing.get(slot) === source) playing.delete(slot); };
    source.start(when, offset + sound.skip);
    playing.set(slot, source);
  }

  function silence(slot, atPageMs) {
    const source = playing.get(slot);
    if (!source) return;
    try { source.stop(audioTimeAt(atPageMs)); } catch (e) { /* already ended */ }
    playing.delete(slot);
  }

  function stop(slot, atPageMs) {
    state[slot].played = positionAt(slot, atPageMs);
    state[slot].since = null;
    if (soundReady) silence(slot, atPageMs);
  }

  function play(slot, atPageMs, sequence) {
    if (data.sounds[slot].kind === WAVE) {
      data.sounds.forEach(function (other, o) { if (other.kind === WAVE && o !== slot) stop(o, atPageMs); });
      state[slot].played = 0;
      state[slot].since = null;
    } else if (state[slot].since !== null) {
      return;  // already playing: it goes on
    }
    state[slot].since = atPageMs;
    state[slot].sequence = sequence;
    if (soundReady) sound(slot, atPageMs, sequence);
  }

  function replay(sequence, atPageMs) {
    for (const cue of cuesAt(sequence)) {
      if (cue.play) play(cue.slot, atPageMs, sequence);
      else stop(cue.slot, atPageMs);
    }
  }

  // Sound comes on: a still picture's sounds start now; the others are
  // heard from where the viewer is in them (or when they are due).
  function joinSounds() {
    const now = performance.now();
    state.forEach(function (at, slot) {
      if (at.since === null) return;
      if (at.since > now) sound(slot, at.since, at.sequence, false);
      else sound(slot, now, at.sequence, true);
    });
    for (const cue of opening.get(-1) || []) {
      if (cue.play) play(cue.slot, now, -1);
      else stop(cue.slot, now);
    }
  }

  let soundAsked = false;
  function turnSoundOn() {
    if (soundAsked) return;
    soundAsked = true;
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) {
      soundButton.textContent = 'No sound in this browser';
      soundButton.disabled = true;
      return;
    }
    audio = new Context();
    output = audio.createGain();
    output.connect(audio.destination);
    soundButton.textContent = 'Sound: starting\u2026';
    const decoding = data.sounds.map(function (sound) {
      if (!sound.data) return Promise.resolve();
      // Older browsers answer through the callbacks only.
      return new Promise(function (resolve, reject) {
        const decoded = audio.decodeAudioData(bytesOf(sound.data).buffer, resolve, reject);
        if (decoded && decoded.then) decoded.then(resolve, reject);
      }).then(function (buffer) {
        sound.buffer = buffer;
        sound.skip = sound.encoded ? primingKept(sound.encoded, buffer) : 0;
      }, function () {
        sound.note = 'A ' + (sound.kind === MP3 ? 'MP3' : sound.kind === MIDI ? 'MIDI' : 'WAV') + ' sound this browser cannot play';
      });
    });
    Promise.all([audio.resume()].concat(decoding)).then(function () {
      soundReady = true;
      soundButton.textContent = 'Sound on (click to mute)';
      soundButton.setAttribute('aria-pressed', 'true');
      joinSounds();
    });
  }
  soundButton.addEventListener('click', function (event) {
    event.stopPropagation();
    if (!soundAsked) { turnSoundOn(); return; }
    if (!soundReady) return;
    const muted = output.gain.value === 0;
    output.gain.value = muted ? 1 : 0;
    soundButton.textContent = muted ? 'Sound on (click to mute)' : 'Sound muted (click for sound)';
    soundButton.setAttribute('aria-pressed', String(muted));
  });
  document.addEventListener('click', turnSoundOn);
  document.addEventListener('keydown', function (event) {
    if (event.key === 'Escape' && !about.hidden) {
      about.hidden = true;
      aboutButton.setAttribute('aria-expanded', 'false');
    }
    turnSoundOn();
  });

  // --- Picture -----------------------------------------------------------
  // Painted frames wait here until their time comes.
  const due = [];
  let timer = 0;
  function showDue() {
    timer = 0;
    const now = performance.now();
    while (due.length && due[0].dueMs <= now + 0.5) {
      const frame = due.shift();
      context2d.putImageData(frame.image, 0, 0);
      const shown = performance.now();
      const event = { sequence: frame.sequence, frameIndex: frame.frameIndex, waitMs: frame.waitMs,
                      timeMs: frame.timeMs, dueMs: frame.dueMs, shownMs: shown };
      if (record.frames.length >= 4096) record.frames.splice(0, 2048);
      record.frames.push(event);
      document.dispatchEvent(new CustomEvent('pellux-frame', { detail: event }));
    }
    if (due.length) timer = setTimeout(showDue, Math.max(0, due[0].dueMs - performance.now()));
  }

  const engineReady = PelluxEngine({
    // Compiled at once, so that the first frame is there when the page has
    // loaded (the module is small enough for that in every browser).
    instantiateWasm: function (imports, receive) {
      const module = new WebAssembly.Module(bytesOf(document.getElementById('pellux-engine-module').textContent.trim()));
      const instance = new WebAssembly.Instance(module, imports);
      receive(instance, module);
      return instance.exports;
    },
    onFrame: function (sequence, frameIndex, waitMs, timeMs, dueMs, rgba, width, height) {
      const image = new ImageData(new Uint8ClampedArray(rgba), width, height);
      due.push({ sequence: sequence, frameIndex: frameIndex, waitMs: waitMs, timeMs: timeMs, dueMs: dueMs, image: image });
      replay(sequence, dueMs);
      if (timer) return;
      if (dueMs <= performance.now() + 0.5) showDue();
      else timer = setTimeout(showDue, dueMs - performance.now());
    },
    onError: function (message) { showProblem('The picture cannot be shown: ' + message); },
  });
  engineReady.then(function (engine) {
    const gif = bytesOf(data.gif);
    const at = engine._malloc(gif.length || 1);
    engine.HEAPU8.set(gif, at);
    const frames = engine._pellux_page_load(at, gif.length);
    engine._free(at);
    if (frames < 0) return;
    record.frameCount = frames;
    record.engineMemoryBytes = function () { return engine.HEAPU8.length; };
    record.width = canvas.width = engine._pellux_page_width();
    record.height = canvas.height = engine._pellux_page_height();
    return engine.ccall('pellux_page_play', 'number', ['number', 'number'], [data.background, LEAD_MS], { async: true });
  }).then(function () {
    record.finished = true;
  }, function (error) {
    showProblem('The picture cannot be shown: ' + error);
  });
})();
