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
  // The viewer's frame rules: a WAV starts at each of its frames (again
  // from its start when playing), an MP3 not while it is the last one
  // started, a MIDI sound not while it is the current one, and it stops
  // the others. A picture of one frame starts every sound at once.
  let audio = null;       // the AudioContext once sound is on
  let output = null;      // its gain: the sound button mutes it
  let soundReady = false; // the sounds are decoded
  let currentMidi = null, currentMp3 = null;
  const playing = new Map();  // slot -> its AudioBufferSourceNode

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

  function startSlot(slot, atPageMs, sequence) {
    const sound = data.sounds[slot];
    const when = audioTimeAt(atPageMs);
    const previous = playing.get(slot);
    if (previous) {
      try { previous.stop(when); } catch (e) { /* already ended */ }
    }
    record.soundStarts.push({ slot: slot, kind: sound.kind, sequence: sequence, audioTime: when, included: !!sound.buffer });
    if (!sound.buffer) return;
    const source = audio.createBufferSource();
    source.buffer = sound.buffer;
    source.connect(output);
    source.onended = function () { if (playing.get(slot) === source) playing.delete(slot); };
    source.start(when);
    playing.set(slot, source);
  }

  function stopSlot(slot, atPageMs) {
    const source = playing.get(slot);
    if (!source) return;
    try { source.stop(audioTimeAt(atPageMs)); } catch (e) { /* already ended */ }
    playing.delete(slot);
  }

  function onAnimate(frameIndex, atPageMs, sequence) {
    if (!soundReady) return;
    data.sounds.forEach(function (sound, slot) {
      for (const trigger of sound.frames) {
        if (trigger !== frameIndex) continue;
        if (sound.kind === MIDI) {
          if (sound.name !== currentMidi) {
            data.sounds.forEach(function (other, o) { if (other.kind === MIDI) stopSlot(o, atPageMs); });
            startSlot(slot, atPageMs, sequence);
            currentMidi = sound.name;
          }
        } else if (sound.kind === WAVE) {
          startSlot(slot, atPageMs, sequence);
        } else if (sound.kind === MP3) {
          if (sound.name !== currentMp3) {
            startSlot(slot, atPageMs, sequence);
            currentMp3 = sound.name;
          }
        }
      }
    });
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
      return audio.decodeAudioData(bytesOf(sound.data).buffer).then(function (buffer) {
        sound.buffer = buffer;
      }, function () {
        sound.note = 'A ' + (sound.kind === MP3 ? 'MP3' : 'WAV') + ' sound this browser cannot play';
      });
    });
    Promise.all([audio.resume()].concat(decoding)).then(function () {
      soundReady = true;
      soundButton.textContent = 'Sound on (click to mute)';
      soundButton.setAttribute('aria-pressed', 'true');
      if (record.frameCount === 1)
        data.sounds.forEach(function (sound, slot) { startSlot(slot, performance.now(), 0); });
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
      onAnimate(frameIndex, dueMs, sequence);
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
